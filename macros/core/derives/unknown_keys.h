// derives/unknown_keys.h - the warning for a `#[kelp(...)]` key on a field or variant that no
// derive reads. Stable Rust gives derives no warning of their own, so the warning is rustc's:
// a `#[deprecated]` constant whose note says what is wrong, used at the key's span.
#ifndef KELP_DERIVES_UNKNOWN_KEYS_H
#define KELP_DERIVES_UNKNOWN_KEYS_H

#include <cstddef>
#include <string>
#include <string_view>

#include "derives/context.h"
#include "tokens/token.h"

namespace kelp {

// The note for one unknown key: "unknown field key `defualt` is ignored; did you mean
// `default`?" (`variant` for a variant's key).
std::string unknown_key_note(const UnknownChildKey& key, bool on_variant);

// The known field key nearest to `key` by edit distance (a transposition counts as one edit),
// if one is near enough to be a misspelling of it; empty otherwise.
std::string_view nearest_field_key(std::string_view key);

// One warning item per unknown key of the context's fields or variants, in source order,
// appended to `out`; nothing at all when there is none. Each carries the item's own lint
// attributes (`allow`, `warn`, `deny`, `forbid`), so that `#[allow(deprecated)]` on the item
// silences it. Called where keys steer the output, so that an item warns once whatever derives
// it carries: by FromRow for a named struct's fields, and by Encode and Type for a string-backed
// enum's variants (their `rename`). Decode reads no key of a field or variant, and the other
// shapes only check them.
void emit_unknown_key_warnings(const DeriveContext& cx, TokenStream& out);

}  // namespace kelp

#endif
