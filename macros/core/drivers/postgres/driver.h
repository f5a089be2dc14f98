// drivers/postgres/driver.h - the PostgreSQL driver of the query macros: the database name
// "PostgreSQL", the URL schemes `postgres` and `postgresql`.
#ifndef KELP_DRIVERS_POSTGRES_DRIVER_H
#define KELP_DRIVERS_POSTGRES_DRIVER_H

#include "drivers/common/describe.h"
#include "drivers/postgres/describe.h"
#include "query/expand.h"

namespace kelp::drivers::postgres {

const query::DriverDescriptor& postgres_driver();

// The expansion of one query: described on the server of the source's URL (then the data saved
// for `cargo kelp prepare`) or read from offline data, then generated with the argument checks
// of the parameters' types.
Result<TokenStream> expand_postgres_query(query::QueryMacroInput input, query::QueryDataSource source);

// The shared describe record of a PostgreSQL describe: positional parameters with their Rust
// types, columns with their type names as the declared types.
Describe to_describe(const PgDescribe& described);

}  // namespace kelp::drivers::postgres

#endif
