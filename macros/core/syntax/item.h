// syntax/item.h - items in blocks and modules (fn, struct, impl, trait, use, mod, macros, ...),
// so that function bodies and whole source files parse statement by statement.
#ifndef KELP_SYNTAX_ITEM_H
#define KELP_SYNTAX_ITEM_H

#include <cstdint>
#include <utility>
#include <vector>

#include "syntax/attribute.h"
#include "syntax/cursor.h"

namespace kelp::syntax {

enum class ItemKind : std::uint8_t { Fn, Struct, Enum, Union };

// While alive, reports every struct, enum, union and function item with a body that is parsed
// on this thread (function items written with `default` excepted). For tools.
class ItemObserver {
 public:
  explicit ItemObserver(std::vector<std::pair<ItemKind, TokenRange>>& items);
  ~ItemObserver();
  ItemObserver(const ItemObserver&) = delete;
  ItemObserver& operator=(const ItemObserver&) = delete;

 private:
  std::vector<std::pair<ItemKind, TokenRange>>* items_;
  ItemObserver* previous_;
  friend void report_item(ItemKind, const TokenRange&);
};
void report_item(ItemKind kind, const TokenRange& range);

// True when an item (not an expression or `let`) begins here, past any outer attributes.
bool peek_item_after_attrs(const ParseStream& s);
// One item.
Status parse_item(ParseStream& s);
// Inner attributes then items up to the end of `s` (a source file or module body).
Status parse_items(ParseStream& s);

}  // namespace kelp::syntax

#endif
