// drivers/sqlite/enum_type.h - what `#[derive(Type)]` adds for SQLite: a string-backed enum
// is read back from TEXT (its Decode and Type impls for the runtime's SQLite database, with
// the variants' renames); its Encode, generic over the database, comes from the derive itself.
#ifndef KELP_DRIVERS_SQLITE_ENUM_TYPE_H
#define KELP_DRIVERS_SQLITE_ENUM_TYPE_H

#include "base/result.h"
#include "syntax/derive_input.h"
#include "tokens/token.h"

namespace kelp::drivers::sqlite {

// Appends the impls to `out` for a string-backed enum; nothing for the other shapes. Run after
// the derive's own expansion succeeded, so its checks have passed.
Status emit_sqlite_type_impls(const syntax::DeriveInput& input, TokenStream& out);

}  // namespace kelp::drivers::sqlite

#endif
