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

// Runs a catalog query with one text parameter, such as an array literal.
Result<Vec<Vec<std::string>>> rows_of(PGconn* conn, const char* sql, const std::string& parameter) {
  const char* values[] = {parameter.c_str()};
  ResultHolder r(PQexecParams(conn, sql, 1, nullptr, values, nullptr, nullptr, 0));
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

// Fills in the type names, and each origin's table, column and NOT NULL from the catalog.
Status look_up(PGconn* conn, PgDescribe& d) {
  std::string oids = "{", attrs = "{";
  for (const PgParameter& p : d.parameters) oids += std::to_string(p.type_oid) + ",";
  for (const PgColumn& c : d.columns) {
    oids += std::to_string(c.type_oid) + ",";
    if (c.table_oid != 0 && c.column_number > 0)
      attrs += "\"(" + std::to_string(c.table_oid) + "," + std::to_string(c.column_number) + ")\",";
  }
  if (oids.back() == ',') oids.pop_back();
  if (attrs.back() == ',') attrs.pop_back();
  oids += "}";
  attrs += "}";
  KELP_TRY(types, rows_of(conn, "SELECT oid::text, format_type(oid, NULL) FROM pg_type WHERE oid = ANY($1::oid[])", oids));
  auto type_name = [&](std::uint32_t oid) {
    for (const Vec<std::string>& row : types)
      if (to_oid(row[0]) == oid) return row[1];
    return std::to_string(oid);
  };
  for (PgParameter& p : d.parameters) p.type_name = type_name(p.type_oid);
  for (PgColumn& c : d.columns) c.type_name = type_name(c.type_oid);
  if (attrs == "{}") return ok_status();
  // The table by its name, with its schema where the search path does not find it by that name.
  KELP_TRY(origins, rows_of(conn,
                            "SELECT a.attrelid::text, a.attnum::text, a.attnotnull::text, "
                            "CASE WHEN pg_table_is_visible(c.oid) THEN c.relname ELSE n.nspname || '.' || c.relname END, "
                            "a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                            "JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "JOIN unnest($1::text[]) AS k(pair) ON (a.attrelid, a.attnum) = "
                            "(split_part(trim(both '()' from k.pair), ',', 1)::oid, "
                            "split_part(trim(both '()' from k.pair), ',', 2)::int2)",
                            attrs));
  for (PgColumn& c : d.columns)
    for (const Vec<std::string>& row : origins)
      if (to_oid(row[0]) == c.table_oid && static_cast<int>(to_oid(row[1])) == c.column_number) {
        c.origin_not_null = row[2] == "true";
        c.origin_table = row[3];
        c.origin_column = row[4];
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

Result<PgDescribe> describe_statement(PGconn* conn, std::string_view sql) {
  using namespace describe_detail;
  KELP_CHECK(run(conn, "BEGIN READ ONLY"));
  Result<PgDescribe> described = prepare_and_describe(conn, sql);
  Status looked_up = described ? look_up(conn, *described) : ok_status();
  // The statement goes whatever happened; DEALLOCATE of one that failed to prepare fails quietly.
  (void)run(conn, "ROLLBACK");
  if (described) (void)run(conn, "DEALLOCATE _kelp_describe");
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
