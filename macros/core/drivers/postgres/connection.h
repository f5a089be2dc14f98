// drivers/postgres/connection.h - the PostgreSQL driver's connections, through libpq: one per URL
// per compiler process, opened with a connect timeout, a statement timeout and read-only
// transactions by default.
#ifndef KELP_DRIVERS_POSTGRES_CONNECTION_H
#define KELP_DRIVERS_POSTGRES_CONNECTION_H

#include <string>
#include <string_view>

#include "base/result.h"

typedef struct pg_conn PGconn;

namespace kelp::drivers::postgres {

// How long connecting and each statement may take, in seconds; a URL's own `connect_timeout`
// may only shorten the first.
inline constexpr int kConnectTimeoutSeconds = 10;
inline constexpr int kStatementTimeoutSeconds = 10;

// The process's connection for `url`, opened on first use (and again when the last one broke).
// A failure names the host and the database, never the password; the connection stays owned by
// the cache. Callers hold it only while the query macros' lock is held.
Result<PGconn*> shared_connection(std::string_view url);

// A connection of its own, for tests; the caller closes it with PQfinish. Either kind has the
// describe step's catalog lookup prepared.
Result<PGconn*> open_connection(std::string_view url);

}  // namespace kelp::drivers::postgres

#endif
