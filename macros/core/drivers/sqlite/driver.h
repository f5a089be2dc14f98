// drivers/sqlite/driver.h - the SQLite driver of the query macros: the database name "SQLite",
// the URL scheme `sqlite`.
#ifndef KELP_DRIVERS_SQLITE_DRIVER_H
#define KELP_DRIVERS_SQLITE_DRIVER_H

#include "query/expand.h"

namespace kelp::drivers::sqlite {

const query::DriverDescriptor& sqlite_driver();

// The expansion of one query: described online (the database of the source's URL, then the
// data saved for `cargo kelp prepare`) or read from offline data, then generated.
Result<TokenStream> expand_sqlite_query(query::QueryMacroInput input, query::QueryDataSource source);

}  // namespace kelp::drivers::sqlite

#endif
