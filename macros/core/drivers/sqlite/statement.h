// drivers/sqlite/statement.h - describing one query on a read-only connection: the statement
// is prepared, never run (only its EXPLAIN listing is stepped), and what SQLite and the tables'
// metadata say of its parameters and columns becomes a describe record.
#ifndef KELP_DRIVERS_SQLITE_STATEMENT_H
#define KELP_DRIVERS_SQLITE_STATEMENT_H

#include <string_view>

#include "base/result.h"
#include "drivers/common/describe.h"

struct sqlite3;

namespace kelp::drivers::sqlite {

// The record of `sql` on `db`. A plain error (to be anchored at the SQL by the caller) for an
// SQL error, with its line and column and that line when SQLite says where; for a second
// statement; for a database locked past the busy timeout.
Result<Describe> describe_statement(sqlite3* db, std::string_view sql);

}  // namespace kelp::drivers::sqlite

#endif
