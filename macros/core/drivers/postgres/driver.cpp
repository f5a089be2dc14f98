// drivers/postgres/driver.cpp - online and offline describe, then the shared generator.
#if defined(KELP_DRIVER_POSTGRES)
#include "drivers/postgres/driver.h"

#include "drivers/common/generate.h"
#include "drivers/common/prepare.h"
#include "drivers/postgres/connection.h"

namespace kelp::drivers::postgres {
namespace driver_detail {

// Turns one query macro into Rust tokens for PostgreSQL. The descriptor carries
// expand_postgres_query as its expansion function, which gets a describe record from a live server
// or from saved offline data; both routes end in the same generate_query call with the same
// target. The online route first converts the PostgreSQL result to the shared record, so the saved
// JSON and the generated code come from one value.
constexpr std::string_view kDatabaseName = "PostgreSQL";
constexpr std::string_view kSchemes[] = {"postgres", "postgresql"};
constexpr DatabaseTarget kTarget{"::kelp::postgres", "::kelp::postgres::PgRow"};

Result<Describe> describe_online(const query::QueryMacroInput& input, const query::QueryDataSource& source) {
  KELP_TRY(conn, shared_connection(source.database_url));
  // Kept as a Result instead of going through KELP_TRY, because this error is rebuilt at the span
  // of the SQL literal.
  Result<PgDescribe> described = describe_statement(conn, input.sql);
  // An error in the SQL is the SQL literal's.
  if (!described) return Error::at(input.source_span, std::move(described).error().message);
  Describe record = to_describe(*described);
  KELP_CHECK(save_prepared_query(kDatabaseName, input.sql, describe_to_json(record)));
  return record;
}

}  // namespace driver_detail

Describe to_describe(const PgDescribe& described) {
  Describe out;
  out.parameter_count = static_cast<std::uint32_t>(described.parameters.size());
  for (const PgParameter& p : described.parameters) {
    // One entry is pushed per parameter even without a name, so names and types stay aligned by
    // index: `$1` is entry 0.
    out.parameter_names.push_back(std::nullopt);  // `$N` is its index
    out.parameter_types.push_back(p.rust_type);
  }
  for (const PgColumn& c : described.columns) {
    DescribedColumn column;
    column.name = c.name;
    column.declared_type = c.type_name;
    column.type = c.rust_type;
    column.nullable = c.nullable;
    column.origin_table = c.origin_table;
    column.origin_column = c.origin_column;
    out.columns.push_back(std::move(column));
  }
  return out;
}

const query::DriverDescriptor& postgres_driver() {
  // Built on the first call and kept for the process, so the returned reference stays valid. The 2
  // must match the number of entries in kSchemes.
  static const query::DriverDescriptor driver{driver_detail::kDatabaseName,
                                              Slice<const std::string_view>(driver_detail::kSchemes, 2),
                                              expand_postgres_query};
  return driver;
}

Result<TokenStream> expand_postgres_query(query::QueryMacroInput input, query::QueryDataSource source) {
  if (source.kind == query::QueryDataSource::Kind::Database) {
    KELP_TRY(described, driver_detail::describe_online(input, source));
    return generate_query(input, described, driver_detail::kTarget);
  }
  // Any kind other than Database must arrive with source.data set, since it is dereferenced here.
  KELP_TRY(described, describe_from_json(source.data->describe));
  return generate_query(input, described, driver_detail::kTarget);
}

}  // namespace kelp::drivers::postgres
#endif
