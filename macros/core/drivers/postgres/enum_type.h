// drivers/postgres/enum_type.h - a string-backed enum read back from a PostgreSQL enum type:
// its Decode impl for the runtime's PostgreSQL database, matching the labels against the
// variants' strings (their renames applied); its Encode, generic over the database, comes from
// the derive itself, and its Type from drivers/postgres/derived_type.h.
#ifndef KELP_DRIVERS_POSTGRES_ENUM_TYPE_H
#define KELP_DRIVERS_POSTGRES_ENUM_TYPE_H

#include "derives/context.h"
#include "tokens/token.h"

namespace kelp::drivers::postgres {

// Appends the Decode impl of a checked string-backed enum's context to `out`.
void emit_enum_decode_impl(const DeriveContext& cx, TokenStream& out);

}  // namespace kelp::drivers::postgres

#endif
