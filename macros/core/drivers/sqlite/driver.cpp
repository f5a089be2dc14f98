// drivers/sqlite/driver.cpp - online and offline describe, then the shared generator.
#include "drivers/sqlite/driver.h"

#include "drivers/common/describe.h"
#include "drivers/common/generate.h"
#include "drivers/common/prepare.h"
#include "drivers/sqlite/connection.h"
#include "drivers/sqlite/statement.h"
#include "drivers/sqlite/url.h"
#include "sys/env.h"

namespace kelp::drivers::sqlite {
namespace driver_detail {

// Turns one query macro into Rust tokens for SQLite. expand_sqlite_query, reached through the
// descriptor, takes its describe record from the database file or from saved offline data and
// passes it to the shared generator. The online route resolves the URL to a path, borrows the
// cached read-only connection, describes the statement and saves the record.
constexpr std::string_view kDatabaseName = "SQLite";
constexpr std::string_view kSchemes[] = {"sqlite"};
constexpr DatabaseTarget kTarget{"::kelp::sqlite", "::kelp::sqlite::SqliteRow"};

Result<Describe> describe_online(const query::QueryMacroInput& input, const query::QueryDataSource& source) {
  // The query expansion has already required CARGO_MANIFEST_DIR.
  Optional<std::string> root = env("CARGO_MANIFEST_DIR");
  KELP_TRY(path, database_path(source.database_url, root ? *root : std::string()));
  // The connection stays owned by the cache, so it is not closed here, and calls must be
  // serialised by the caller.
  KELP_TRY(db, read_only_connection(path));
  Result<Describe> described = describe_statement(db, input.sql);
  // An error in the SQL is the SQL literal's.
  if (!described) return Error::at(input.source_span, std::move(described).error().message);
  // Runs only after a successful describe, so a statement with an SQL error saves nothing.
  KELP_CHECK(save_prepared_query(kDatabaseName, input.sql, describe_to_json(*described)));
  return described;
}

}  // namespace driver_detail

const query::DriverDescriptor& sqlite_driver() {
  // The slice length 1 must follow kSchemes if a scheme is added.
  static const query::DriverDescriptor driver{driver_detail::kDatabaseName,
                                              Slice<const std::string_view>(driver_detail::kSchemes, 1),
                                              expand_sqlite_query};
  return driver;
}

Result<TokenStream> expand_sqlite_query(query::QueryMacroInput input, query::QueryDataSource source) {
  if (source.kind == query::QueryDataSource::Kind::Database) {
    KELP_TRY(described, driver_detail::describe_online(input, source));
    return generate_query(input, described, driver_detail::kTarget);
  }
  // Reached for any kind other than Database; source.data must then be set.
  KELP_TRY(described, describe_from_json(source.data->describe));
  return generate_query(input, described, driver_detail::kTarget);
}

}  // namespace kelp::drivers::sqlite
