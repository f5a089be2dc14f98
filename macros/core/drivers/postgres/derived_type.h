// drivers/postgres/derived_type.h - what `#[derive(Type)]` adds for PostgreSQL: a string-backed
// enum is a PostgreSQL enum type (drivers/postgres/enum_type.h), a named struct a composite type
// (drivers/postgres/composite_type.h), each named by the item's `type_name`, else by its name in
// snake case; and unless `no_pg_array` is set, `Vec<T>` and `&[T]` of it are arrays of that type.
#ifndef KELP_DRIVERS_POSTGRES_DERIVED_TYPE_H
#define KELP_DRIVERS_POSTGRES_DERIVED_TYPE_H

#include <string>

#include "base/result.h"
#include "derives/context.h"
#include "syntax/derive_input.h"
#include "tokens/token.h"

namespace kelp::drivers::postgres {

// Appends the impls to `out` for a string-backed enum or a named struct without generics;
// nothing for the other shapes. Run after the derive's own expansion succeeded, so its checks
// have passed.
Status emit_postgres_type_impls(const syntax::DeriveInput& input, TokenStream& out);

// The PostgreSQL type an item names: its `type_name`, else its name in snake case.
std::string postgres_type_name(const DeriveContext& cx);

}  // namespace kelp::drivers::postgres

#endif
