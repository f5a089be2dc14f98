// drivers/sqlite/connection.h - read-only connections to database files: one per file per
// compiler process, opened again when the file changes (another inode, size or modification
// time). A connection never creates, writes or journals a file.
#ifndef KELP_DRIVERS_SQLITE_CONNECTION_H
#define KELP_DRIVERS_SQLITE_CONNECTION_H

#include <string>

#include "base/result.h"

struct sqlite3;

namespace kelp::drivers::sqlite {

// How long a statement waits for a lock that another process holds on the database.
inline constexpr int kDefaultBusyTimeoutMs = 5000;

// The connection to the database file at `path`; a plain error when the file is missing or
// SQLite cannot open it, or when the library lacks column metadata. The connection belongs to
// the cache: callers must be serialised (the query expansion's lock does that).
Result<sqlite3*> read_only_connection(const std::string& path, int busy_timeout_ms = kDefaultBusyTimeoutMs);

}  // namespace kelp::drivers::sqlite

#endif
