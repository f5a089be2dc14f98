// drivers/postgres/composite_type.h - a named struct as a PostgreSQL composite type: its Encode
// and Decode impls for the runtime's PostgreSQL database, the fields written and read in order
// as the fields of a record (the runtime's PgRecordEncoder and PgRecordDecoder).
#ifndef KELP_DRIVERS_POSTGRES_COMPOSITE_TYPE_H
#define KELP_DRIVERS_POSTGRES_COMPOSITE_TYPE_H

#include "derives/context.h"
#include "tokens/token.h"

namespace kelp::drivers::postgres {

// Appends the Encode and Decode impls of a checked named struct's context to `out`; the struct
// has no generics.
void emit_composite_encode_decode_impls(const DeriveContext& cx, TokenStream& out);

}  // namespace kelp::drivers::postgres

#endif
