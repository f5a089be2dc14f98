// syntax/item.h - items in blocks and modules (fn, struct, impl, trait, use, mod, macros, ...),
// so that function bodies and whole source files parse statement by statement.
#ifndef KELP_SYNTAX_ITEM_H
#define KELP_SYNTAX_ITEM_H

#include <cstdint>

#include "syntax/attribute.h"
#include "syntax/cursor.h"

namespace kelp::syntax {

enum class ItemKind : std::uint8_t { Fn, Struct, Enum, Union };

// Told about every struct, enum, union and function item with a body that is parsed on this
// thread (function items written with `default` excepted). Tools set one to find the items of a
// file (tools/lib/item_observer.h); the macros never do.
class ItemListener {
 public:
  virtual void on_item(ItemKind kind, const TokenRange& range) = 0;

 protected:
  ~ItemListener() = default;
};
// Makes `listener` (may be null) this thread's listener; returns the one it replaces.
ItemListener* set_item_listener(ItemListener* listener);

// True when an item (not an expression or `let`) begins here, past any outer attributes.
bool peek_item_after_attrs(const ParseStream& s);
// One item.
Status parse_item(ParseStream& s);
// Inner attributes then items up to the end of `s` (a source file or module body).
Status parse_items(ParseStream& s);

}  // namespace kelp::syntax

#endif
