// drivers/postgres/describe.h - what PostgreSQL knows of one statement without running it: the
// parameter types and, for each result column, its name, type and origin, with a conservative
// nullability and the Rust type it maps to.
#ifndef KELP_DRIVERS_POSTGRES_DESCRIBE_H
#define KELP_DRIVERS_POSTGRES_DESCRIBE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/optional.h"
#include "base/result.h"
#include "base/vec.h"
#include "drivers/common/describe.h"

typedef struct pg_conn PGconn;

namespace kelp::drivers::postgres {

struct PgParameter {
  std::uint32_t type_oid = 0;
  std::string type_name;             // `format_type` of the OID, such as "integer" or "text[]"
  Optional<RustType> rust_type;      // the Rust type an argument is checked against
};

struct PgColumn {
  std::string name;
  std::uint32_t type_oid = 0;
  std::string type_name;
  Optional<RustType> rust_type;      // absent for a type the runtime does not map
  std::uint32_t table_oid = 0;       // 0 for an expression
  int column_number = 0;             // the origin's attribute number; 0 for an expression
  Optional<std::string> origin_table;   // its table, schema-qualified where not on the search path
  Optional<std::string> origin_column;  // its column's name
  bool origin_not_null = false;      // the origin column is declared NOT NULL
  bool nullable = true;
};

struct PgDescribe {
  Vec<PgParameter> parameters;
  Vec<PgColumn> columns;
};

// Describes `sql` on `conn`, a connection with the catalog lookup prepared: prepared as a
// statement of its own (never executed) inside a read-only transaction, described, looked up in
// the catalog, deallocated, rolled back. An error in the SQL is the server's message; where it
// gives a position, the message adds the line and column and shows the line.
Result<PgDescribe> describe_statement(PGconn* conn, std::string_view sql);

// The name of the catalog lookup that `prepare_catalog_lookup` prepares on a connection, for
// `describe_statement`; it stays for the connection's life.
inline constexpr const char* kCatalogLookupName = "_kelp_catalog";
Status prepare_catalog_lookup(PGconn* conn);

// The Rust type of a PostgreSQL type the runtime maps: bool, int2/int4/int8, float4/float8,
// text/varchar/bpchar/name, bytea, json/jsonb, and one-dimensional arrays of these.
Optional<RustType> rust_type_of(std::uint32_t oid);

// `message` followed by where `position` (1-based, in characters, as the server counts) falls
// in `sql`: "at line L, column C:", the line, and a caret under the column.
std::string message_with_position(std::string_view message, std::string_view sql, std::size_t position);

// Whether anything in `sql` can make a column NULL whose origin is NOT NULL: an outer join, a
// subquery, a set operation or grouping sets. Read from the words of the text, so a word in a
// string or comment only errs towards nullable.
bool may_null_origin_columns(std::string_view sql);

}  // namespace kelp::drivers::postgres

#endif
