// drivers/postgres/describe.cpp - PQprepare, PQdescribePrepared and the catalog.
#if defined(KELP_DRIVER_POSTGRES)
#include "drivers/postgres/describe.h"

#include <libpq-fe.h>

namespace kelp::drivers::postgres {
namespace describe_detail {

// The statement's name while it is described; deallocated before the describe returns.
constexpr const char* kStatementName = "_kelp_describe";

struct ResultHolder {
  PGresult* result;
  explicit ResultHolder(PGresult* r) : result(r) {}
  ResultHolder(const ResultHolder&) = delete;
  ResultHolder& operator=(const ResultHolder&) = delete;
  ~ResultHolder() { PQclear(result); }
  bool ok() const {
    const ExecStatusType status = PQresultStatus(result);
    return result && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
  }
};

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The server's message of a failed result, or libpq's.
std::string failure(PGconn* conn, const PGresult* result) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  return primary ? std::string(primary) : trimmed(PQerrorMessage(conn));
}

Status run(PGconn* conn, const char* sql) {
  ResultHolder r(PQexec(conn, sql));
  if (!r.ok()) return Error::plain_error("PostgreSQL: " + failure(conn, r.result));
  return ok_status();
}

// Runs the connection's catalog lookup with its three array parameters.
Result<Vec<Vec<std::string>>> catalog_rows(PGconn* conn, const std::string (&parameters)[3]) {
  const char* values[3];
  for (int i = 0; i < 3; ++i) values[i] = parameters[i].c_str();
  ResultHolder r(PQexecPrepared(conn, kCatalogLookupName, 3, values, nullptr, nullptr, 0));
  if (!r.ok()) return Error::plain_error("PostgreSQL catalog: " + failure(conn, r.result));
  Vec<Vec<std::string>> rows;
  for (int i = 0; i < PQntuples(r.result); ++i) {
    Vec<std::string> row;
    for (int j = 0; j < PQnfields(r.result); ++j) row.push_back(std::string(PQgetvalue(r.result, i, j)));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::uint32_t to_oid(const std::string& text) {
  std::uint32_t v = 0;
  for (char c : text) v = v * 10 + static_cast<std::uint32_t>(c - '0');
  return v;
}

// The type names, then each origin column's NOT NULL, table and name, in one query: a type's
// row is ("t", oid, name), an origin's ("a", table oid, attribute number, attnotnull, table,
// column). The table by its name, with its schema where the search path does not find it.
// Prepared once per connection: planning it costs more than running it.
constexpr const char* kCatalogLookup =
    "SELECT 't', t.oid::text, format_type(t.oid, NULL), NULL, NULL, NULL FROM pg_type t WHERE t.oid = ANY($1::oid[]) "
    "UNION ALL "
    "SELECT 'a', a.attrelid::text, a.attnum::text, a.attnotnull::text, "
    "CASE WHEN pg_table_is_visible(c.oid) THEN c.relname::text ELSE n.nspname || '.' || c.relname END, a.attname::text "
    "FROM unnest($2::oid[], $3::int2[]) AS k(rel, num) "
    "JOIN pg_attribute a ON a.attrelid = k.rel AND a.attnum = k.num "
    "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace";

// Fills in the type names, and each origin's table, column and NOT NULL from the catalog.
Status look_up(PGconn* conn, PgDescribe& d) {
  auto origin = [](const PgColumn& c) { return c.table_oid != 0 && c.column_number > 0; };
  // The elements of the three array parameters.
  std::string oids, tables, attributes;
  auto add = [](std::string& list, std::uint32_t n) { list += (list.empty() ? "" : ",") + std::to_string(n); };
  for (const PgParameter& p : d.parameters) add(oids, p.type_oid);
  for (const PgColumn& c : d.columns) {
    add(oids, c.type_oid);
    if (!origin(c)) continue;
    add(tables, c.table_oid);
    add(attributes, static_cast<std::uint32_t>(c.column_number));
  }
  const std::string parameters[] = {"{" + oids + "}", "{" + tables + "}", "{" + attributes + "}"};
  KELP_TRY(rows, catalog_rows(conn, parameters));
  auto type_name = [&](std::uint32_t oid) {
    for (const Vec<std::string>& row : rows)
      if (row[0] == "t" && to_oid(row[1]) == oid) return row[2];
    return std::to_string(oid);
  };
  for (PgParameter& p : d.parameters) p.type_name = type_name(p.type_oid);
  for (PgColumn& c : d.columns) {
    c.type_name = type_name(c.type_oid);
    if (!origin(c)) continue;
    for (const Vec<std::string>& row : rows)
      if (row[0] == "a" && to_oid(row[1]) == c.table_oid && static_cast<int>(to_oid(row[2])) == c.column_number) {
        c.origin_not_null = row[3] == "true";
        c.origin_table = row[4];
        c.origin_column = row[5];
      }
  }
  return ok_status();
}

Result<PgDescribe> prepare_and_describe(PGconn* conn, std::string_view sql) {
  const std::string text(sql);
  {
    ResultHolder prepared(PQprepare(conn, kStatementName, text.c_str(), 0, nullptr));
    if (!prepared.ok()) {
      std::string message = failure(conn, prepared.result);
      const char* position = prepared.result ? PQresultErrorField(prepared.result, PG_DIAG_STATEMENT_POSITION) : nullptr;
      if (position) return Error::plain_error(message_with_position(message, sql, to_oid(position)));
      return Error::plain_error(std::move(message));
    }
  }
  ResultHolder described(PQdescribePrepared(conn, kStatementName));
  if (!described.ok()) return Error::plain_error(failure(conn, described.result));
  PgDescribe d;
  for (int i = 0; i < PQnparams(described.result); ++i) {
    PgParameter p;
    p.type_oid = PQparamtype(described.result, i);
    d.parameters.push_back(std::move(p));
  }
  for (int i = 0; i < PQnfields(described.result); ++i) {
    PgColumn c;
    c.name = PQfname(described.result, i);
    c.type_oid = PQftype(described.result, i);
    c.table_oid = PQftable(described.result, i);
    c.column_number = PQftablecol(described.result, i);
    d.columns.push_back(std::move(c));
  }
  return d;
}

}  // namespace describe_detail

Status prepare_catalog_lookup(PGconn* conn) {
  using namespace describe_detail;
  ResultHolder prepared(PQprepare(conn, kCatalogLookupName, kCatalogLookup, 3, nullptr));
  if (!prepared.ok()) return Error::plain_error("PostgreSQL catalog: " + failure(conn, prepared.result));
  return ok_status();
}

Result<PgDescribe> describe_statement(PGconn* conn, std::string_view sql) {
  using namespace describe_detail;
  KELP_CHECK(run(conn, "BEGIN READ ONLY"));
  Result<PgDescribe> described = prepare_and_describe(conn, sql);
  Status looked_up = described ? look_up(conn, *described) : ok_status();
  // The statement goes whatever happened, in the same round trip; DEALLOCATE of one that failed
  // to prepare fails quietly.
  (void)run(conn, described ? "ROLLBACK; DEALLOCATE _kelp_describe" : "ROLLBACK");
  if (!described) return described;
  KELP_CHECK(std::move(looked_up));
  const bool may_null = may_null_origin_columns(sql);
  for (PgParameter& p : described->parameters) p.rust_type = rust_type_of(p.type_oid);
  for (PgColumn& c : described->columns) {
    c.rust_type = rust_type_of(c.type_oid);
    c.nullable = !(c.table_oid != 0 && c.origin_not_null && !may_null);
  }
  return described;
}

}  // namespace kelp::drivers::postgres
#endif
