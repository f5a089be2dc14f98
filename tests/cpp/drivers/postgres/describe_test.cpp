// The PostgreSQL driver's describe step: the type mapping, error positions and the nullability
// rule on their own; then, against the server that KELP_PG_URL names (the PostgreSQL stage of
// ./test), parameter and column types, origins and NOT NULL, errors with the server's message,
// connection failures without the password, and a catalog left as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "drivers/postgres/connection.h"
#include "drivers/postgres/describe.h"
#include "drivers/postgres/driver.h"

namespace kelp::drivers::postgres {
namespace {

TEST(PostgresMapping, MappedTypesAndArrays) {
  EXPECT_EQ(rust_type_name(*rust_type_of(23)), "i32");
  EXPECT_EQ(rust_type_name(*rust_type_of(1009)), "Vec<String>");
  EXPECT_EQ(rust_type_name(*rust_type_of(17)), "Vec<u8>");
  EXPECT_EQ(rust_type_name(*rust_type_of(3802)), "Json");
  EXPECT_FALSE(rust_type_of(1700).has_value());  // numeric
  EXPECT_FALSE(rust_type_of(1184).has_value());  // timestamptz
}

TEST(PostgresMapping, TheSharedRecordKeepsTypesAndNullability) {
  PgDescribe d;
  PgParameter p;
  p.type_oid = 23;
  p.rust_type = rust_type_of(23);
  d.parameters.push_back(p);
  d.parameters.push_back(PgParameter{1700, "numeric", std::nullopt});
  PgColumn c;
  c.name = "score";
  c.type_name = "numeric";
  c.nullable = false;
  d.columns.push_back(c);
  Describe record = to_describe(d);
  EXPECT_EQ(describe_to_json(record),
            R"({"version":1,"parameters":{"count":2,"names":[null,null],"types":["i32",null]},"columns":[)"
            R"({"name":"score","declared_type":"numeric","type":null,"nullable":false,"origin_table":null,"origin_column":null}]})");
}

// A server that accepts the connection and never answers: connecting ends within the URL's
// (shorter) timeout, naming where, never the password.
TEST(PostgresConnection, AServerThatNeverAnswersIsBounded) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 4), 0);  // the kernel completes the handshake; nothing reads
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string url = "postgres://kelp_test:Silent-Secret-3@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                          "/kelp_test?connect_timeout=2";
  const auto start = std::chrono::steady_clock::now();
  Result<PGconn*> conn = open_connection(url);
  const auto took = std::chrono::steady_clock::now() - start;
  close(listener);
  ASSERT_FALSE(conn);
  EXPECT_LT(took, std::chrono::seconds(9)) << "not bounded by the URL's connect_timeout";
  EXPECT_NE(conn.error().message.find("database \"kelp_test\" on \"127.0.0.1\""), std::string::npos) << conn.error().message;
  EXPECT_EQ(conn.error().message.find("Silent-Secret-3"), std::string::npos) << conn.error().message;
}

TEST(PostgresMapping, PositionGivesLineColumnAndTheLine) {
  EXPECT_EQ(message_with_position("syntax error at or near \"FORM\"", "SELECT 1\nFORM t", 10),
            "syntax error at or near \"FORM\" at line 2, column 1:\nFORM t\n^");
  // Characters, not bytes.
  EXPECT_EQ(message_with_position("m", "SELECT 'é', x!", 14), "m at line 1, column 14:\nSELECT 'é', x!\n             ^");
}

TEST(PostgresMapping, WhatMayNullAnOrigin) {
  struct Case {
    const char* sql;
    bool may_null;
  };
  const Case cases[] = {
      {"SELECT id FROM t", false},
      {"SELECT a.id FROM a JOIN b ON a.id = b.id", false},
      {"SELECT a.id FROM a LEFT JOIN b ON true", true},
      {"select b.id from a full outer join b on true", true},
      {"SELECT (SELECT id FROM t LIMIT 1)", true},
      {"SELECT id FROM a UNION ALL SELECT id FROM b", true},
      {"SELECT id FROM t GROUP BY ROLLUP (id)", true},
      {"SELECT left_hand FROM t", false},
  };
  for (const Case& c : cases) EXPECT_EQ(may_null_origin_columns(c.sql), c.may_null) << c.sql;
}

// A connection to the stage's server, or a skip.
class PostgresServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* url = std::getenv("KELP_PG_URL");
    if (!url || !*url) GTEST_SKIP() << "needs a PostgreSQL server: KELP_PG_URL is set by tests/scripted/postgres/run.sh";
    url_ = url;
    Result<PGconn*> conn = open_connection(url_);
    ASSERT_TRUE(conn) << conn.error().message;
    conn_ = *conn;
    // The driver's connections are read-only by default: the fixture writes in a transaction
    // that says otherwise.
    exec("BEGIN READ WRITE; DROP SCHEMA IF EXISTS describe_test CASCADE; "
         "CREATE SCHEMA describe_test; SET search_path = describe_test; "
         "CREATE TABLE users (id BIGINT PRIMARY KEY, name TEXT NOT NULL, bio VARCHAR(10), score NUMERIC, "
         "tags TEXT[] NOT NULL, data JSONB); "
         "CREATE TABLE posts (id INT4 PRIMARY KEY, user_id BIGINT NOT NULL REFERENCES users (id)); "
         "DROP SCHEMA IF EXISTS describe_test_aside CASCADE; CREATE SCHEMA describe_test_aside; "
         "CREATE TABLE describe_test_aside.\"Notes\" (\"Body\" TEXT NOT NULL); "
         "INSERT INTO users VALUES (1, 'ada', NULL, 1.5, '{}', NULL); COMMIT; "
         "SET search_path = describe_test");
  }
  void TearDown() override {
    if (conn_) PQfinish(conn_);
  }
  void exec(const char* sql) {
    PGresult* r = PQexec(conn_, sql);
    ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn_);
    PQclear(r);
  }
  std::string scalar(const char* sql) {
    PGresult* r = PQexec(conn_, sql);
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "?";
    PQclear(r);
    return v;
  }
  std::string url_;
  PGconn* conn_ = nullptr;
};

TEST_F(PostgresServer, ParametersColumnsOriginsAndNotNull) {
  Result<PgDescribe> d = describe_statement(conn_, "SELECT id, name, bio, tags, data, id + $1 AS sum FROM users WHERE name = $2");
  ASSERT_TRUE(d) << d.error().message;
  ASSERT_EQ(d->parameters.size(), 2u);
  EXPECT_EQ(d->parameters[0].type_name, "bigint");
  EXPECT_EQ(rust_type_name(*d->parameters[0].rust_type), "i64");
  EXPECT_EQ(rust_type_name(*d->parameters[1].rust_type), "String");
  struct Expected {
    const char* name;
    const char* type;
    const char* rust;
    bool nullable;
  };
  const Expected expected[] = {{"id", "bigint", "i64", false},
                               {"name", "text", "String", false},
                               {"bio", "character varying", "String", true},
                               {"tags", "text[]", "Vec<String>", false},
                               {"data", "jsonb", "Json", true},
                               {"sum", "bigint", "i64", true}};
  ASSERT_EQ(d->columns.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const PgColumn& c = d->columns[i];
    EXPECT_EQ(c.name, expected[i].name);
    EXPECT_EQ(c.type_name, expected[i].type) << c.name;
    EXPECT_EQ(rust_type_name(*c.rust_type), expected[i].rust) << c.name;
    EXPECT_EQ(c.nullable, expected[i].nullable) << c.name;
  }
  EXPECT_EQ(d->columns[5].table_oid, 0u);
  // The origins by name, into the shared record; none for an expression.
  Describe record = to_describe(*d);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(record.columns[i].origin_table, Optional<std::string>("users")) << i;
    EXPECT_EQ(record.columns[i].origin_column, Optional<std::string>(expected[i].name)) << i;
  }
  EXPECT_FALSE(record.columns[5].origin_table.has_value());
  EXPECT_FALSE(record.columns[5].origin_column.has_value());
}

// A table the search path does not find by its name is named with its schema; names are the
// catalog's, unquoted.
TEST_F(PostgresServer, OriginsOffTheSearchPathAreQualified) {
  Result<PgDescribe> d = describe_statement(conn_, "SELECT n.\"Body\" AS text, u.name FROM describe_test_aside.\"Notes\" n, users u");
  ASSERT_TRUE(d) << d.error().message;
  ASSERT_EQ(d->columns.size(), 2u);
  EXPECT_EQ(d->columns[0].origin_table, Optional<std::string>("describe_test_aside.Notes"));
  EXPECT_EQ(d->columns[0].origin_column, Optional<std::string>("Body"));
  EXPECT_FALSE(d->columns[0].nullable);
  EXPECT_EQ(d->columns[1].origin_table, Optional<std::string>("users"));
  EXPECT_EQ(d->columns[1].origin_column, Optional<std::string>("name"));
}

TEST_F(PostgresServer, OuterJoinsAndUnmappedTypes) {
  Result<PgDescribe> d = describe_statement(conn_, "SELECT u.id, p.id AS post, u.score FROM users u LEFT JOIN posts p ON p.user_id = u.id");
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_TRUE(d->columns[1].origin_not_null);  // what attnotnull says of the outer side...
  EXPECT_TRUE(d->columns[1].nullable);         // ...and what the join makes of it
  EXPECT_TRUE(d->columns[0].nullable);         // conservatively, for every column of the query
  EXPECT_EQ(d->columns[2].type_name, "numeric");
  EXPECT_FALSE(d->columns[2].rust_type.has_value());
}

TEST_F(PostgresServer, ErrorsAreTheServersWithThePosition) {
  Result<PgDescribe> d = describe_statement(conn_, "SELECT id,\n  nme FROM users");
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, "column \"nme\" does not exist at line 2, column 3:\n  nme FROM users\n  ^");
  d = describe_statement(conn_, "SELECT 1; SELECT 2");
  ASSERT_FALSE(d);
  EXPECT_NE(d.error().message.find("multiple commands"), std::string::npos) << d.error().message;
  // The connection is usable after a failure, and the statement is gone.
  ASSERT_TRUE(describe_statement(conn_, "SELECT 1"));
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_prepared_statements WHERE name <> '_kelp_catalog'"), "0");
}

// Describing never runs the statement, even one that writes.
TEST_F(PostgresServer, NothingIsExecuted) {
  const std::string before = scalar("SELECT count(*) || ':' || max(name) FROM users");
  ASSERT_TRUE(describe_statement(conn_, "DELETE FROM users RETURNING id"));
  ASSERT_TRUE(describe_statement(conn_, "INSERT INTO users (id, name, tags) VALUES ($1, $2, '{}')"));
  EXPECT_EQ(scalar("SELECT count(*) || ':' || max(name) FROM users"), before);
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_prepared_statements WHERE name <> '_kelp_catalog'"), "0");
}

TEST_F(PostgresServer, ConnectionFailuresNameHostAndDatabaseButNotThePassword) {
  const char* password = std::getenv("KELP_PG_PASSWORD");
  ASSERT_TRUE(password);
  std::string wrong = url_;
  wrong.replace(wrong.find(password), std::string(password).size(), "Wrong-Secret-9");
  Result<PGconn*> conn = open_connection(wrong);
  ASSERT_FALSE(conn);
  const std::string& m = conn.error().message;
  EXPECT_NE(m.find("password authentication failed"), std::string::npos) << m;
  EXPECT_NE(m.find("database \"kelp_test\""), std::string::npos) << m;
  EXPECT_EQ(m.find("Wrong-Secret-9"), std::string::npos) << m;
  EXPECT_EQ(m.find(password), std::string::npos) << m;
  // A server that is not there: refused at once, named, without the password.
  Result<PGconn*> down = open_connection("postgres://kelp_test:Down-Secret-7@127.0.0.1:1/kelp_test");
  ASSERT_FALSE(down);
  EXPECT_NE(down.error().message.find("database \"kelp_test\" on \"127.0.0.1\""), std::string::npos) << down.error().message;
  EXPECT_EQ(down.error().message.find("Down-Secret-7"), std::string::npos) << down.error().message;
  // The URL's own server options apply; they cannot make the connection writable.
  const std::string with_options = url_ + (url_.find('?') == std::string::npos ? "?" : "&") +
                                   "options=-csearch_path%3Ddescribe_test_aside%20-cdefault_transaction_read_only%3Doff";
  Result<PGconn*> aside = open_connection(with_options);
  ASSERT_TRUE(aside) << aside.error().message;
  Result<PgDescribe> notes = describe_statement(*aside, "SELECT \"Body\" FROM \"Notes\"");
  EXPECT_TRUE(notes) << notes.error().message;
  PGresult* read_only = PQexec(*aside, "SHOW default_transaction_read_only");
  EXPECT_EQ(std::string(PQgetvalue(read_only, 0, 0)), "on");
  PQclear(read_only);
  PQfinish(*aside);
  // The same URL gives the same connection.
  Result<PGconn*> a = shared_connection(url_);
  Result<PGconn*> b = shared_connection(url_);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
}

}  // namespace
}  // namespace kelp::drivers::postgres
