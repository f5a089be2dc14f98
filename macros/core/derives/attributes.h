// derives/attributes.h - the `#[kelp(...)]` and `#[repr(...)]` settings of a derive input read
// into plain records (the checks of each shape are in derives/context.h).
#ifndef KELP_DERIVES_ATTRIBUTES_H
#define KELP_DERIVES_ATTRIBUTES_H

#include <cstdint>
#include <string>

#include "base/optional.h"
#include "base/result.h"
#include "base/vec.h"
#include "derives/rename.h"
#include "syntax/derive_input.h"
#include "tokens/token.h"

namespace kelp {

// The value of `#[kelp(type_name = "...")]` and where it was written.
struct TypeName {
  std::string name;
  SpanId span = kCallSite;
};

// `#[kelp(json)]` or `#[kelp(json(nullable))]`.
enum class JsonMode : std::uint8_t { Plain, Nullable };

// The settings of one struct or enum.
struct KelpContainerAttributes {
  bool transparent = false;
  Optional<Token> repr;  // the identifier of the first bare path in `#[repr(...)]`
  Optional<TypeName> type_name;
  Optional<RenameConvention> rename_all;
  bool no_pg_array = false;
  bool default_ = false;  // `#[kelp(default)]`
};

// A key of `#[kelp(...)]` on a field or variant that no derive reads: accepted, ignored, and
// reported as a warning (derives/unknown_keys.h).
struct UnknownChildKey {
  std::string key;          // as written: `defualt`, `a::b`
  SpanId span = kCallSite;  // its first identifier
  bool single = false;      // one identifier, so it may be a misspelt key
};

// The settings of one field or variant.
struct KelpChildAttributes {
  Optional<std::string> rename;
  bool default_ = false;  // `#[kelp(default)]`
  bool flatten = false;
  Optional<TokenStream> try_from;  // the type, every token at the string literal's span
  bool skip = false;
  Optional<JsonMode> json;
  Vec<UnknownChildKey> unknown_keys;  // in source order
};

// Reads the item's attributes in source order; only `kelp` and `repr` are looked at.
Result<KelpContainerAttributes> parse_container_attributes(const Vec<syntax::Attribute>& attributes);
// Reads the `kelp` attributes of one field or variant.
Result<KelpChildAttributes> parse_child_attributes(const Vec<syntax::Attribute>& attributes);

}  // namespace kelp

#endif
