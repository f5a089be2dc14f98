// Describing statements on the linked SQLite: types by affinity, nullability kept only where
// the origin and the bytecode both show it, parameters, and the errors at the SQL.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "drivers/sqlite/affinity.h"
#include "drivers/sqlite/connection.h"
#include "drivers/sqlite/statement.h"
#include "support/temp_dir.h"
#include "sqlite_db.h"

namespace kelp::drivers::sqlite {
namespace {

using testing::TempDir;

// Describes SQL against real database files and compares the outcome as short text. The fixture
// creates a fresh `app.db` from this schema for each test; its `describe` opens the file
// read-only, describes one statement and renders the columns, or returns the error as text. The
// schema holds one table or view for each rule at stake, such as a rowid table with a text key, a
// `WITHOUT ROWID` table, a `STRICT` one and a view over an outer join. Later tests leave the
// schema aside and look at the file: it must not be written, and it may be in WAL mode, replaced
// or locked.
constexpr const char* kSchema = R"(
CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email VARCHAR(80), active BOOLEAN NOT NULL,
                    score REAL, avatar BLOB, joined DATETIME, balance NUMERIC NOT NULL, anything);
CREATE TABLE posts (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), title TEXT NOT NULL,
                    body TEXT);
CREATE TABLE tags (name TEXT PRIMARY KEY, weight INT);
CREATE TABLE kv (k TEXT PRIMARY KEY, v BLOB NOT NULL) WITHOUT ROWID;
CREATE TABLE strict_t (id INTEGER PRIMARY KEY, n INT NOT NULL, a ANY) STRICT;
CREATE VIEW user_names AS SELECT id, name FROM users;
CREATE VIEW user_posts AS SELECT u.name, p.title FROM users u LEFT JOIN posts p ON p.user_id = u.id;
CREATE INDEX posts_by_user ON posts(user_id, title);
)";

// Each column as "name:type" with "?" when nullable; "-" for an unknown type.
std::string render(const Describe& d) {
  // A statement that returns no columns, such as a plain `DELETE`, renders as an empty string.
  std::string out;
  for (const DescribedColumn& c : d.columns) {
    if (!out.empty()) out += ' ';
    // The type and the mark are independent: `id:i64` is known and not null, while `n:-?` has no
    // known type and may be null.
    out += c.name + ":" + (c.type ? std::string(rust_type_name(*c.type)) : "-") + (c.nullable ? "?" : "");
  }
  return out;
}

class Statements : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.at("app.db");
    testing::run_sql(path_, kSchema);
  }
  // Failures come back as text with their own prefix, so a table of cases can hold results and
  // errors alike. The handle is not closed here or in the other tests that get one from
  // `read_only_connection`.
  std::string describe(const std::string& sql) {
    Result<sqlite3*> db = read_only_connection(path_);
    if (!db) return "open error: " + db.error().message;
    Result<Describe> d = describe_statement(*db, sql);
    if (!d) return "error: " + d.error().message;
    return render(*d);
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(Statements, Table) {
  // In the self join of `users`, `a.name` stays `String` while `b.name` becomes `String?`, so
  // nullability belongs to each use of a table and not to the table. Where NOT NULL cannot be
  // shown to hold, the answer is nullable: `name` grouped by itself gives `String?`, although the
  // column is NOT NULL. An error in that direction costs the user an `Option`, while the other one
  // would fail on a NULL at run time.
  struct Case {
    const char* sql;
    const char* columns;
  } cases[] = {
      // Types by affinity; NOT NULL and the rowid alias are kept.
      {"SELECT id, name, email, active, score, avatar, joined, balance, anything FROM users",
       "id:i64 name:String email:String? active:bool score:f64? avatar:Vec<u8>? joined:String? balance:f64 "
       "anything:-?"},
      {"SELECT rowid AS r FROM tags", "r:i64"},
      // A TEXT PRIMARY KEY of a rowid table can hold NULL; a WITHOUT ROWID key cannot.
      {"SELECT name, weight FROM tags", "name:String? weight:i64?"},
      {"SELECT k, v FROM kv", "k:String v:Vec<u8>"},
      {"SELECT id, n, a FROM strict_t", "id:i64 n:i64 a:-?"},
      // Joins: only the outer side loses NOT NULL.
      {"SELECT u.name, p.title FROM users u JOIN posts p ON p.user_id = u.id", "name:String title:String"},
      {"SELECT u.name, p.title FROM users u CROSS JOIN posts p", "name:String title:String"},
      {"SELECT u.name, p.title FROM users u LEFT JOIN posts p ON p.user_id = u.id", "name:String title:String?"},
      {"SELECT u.name, p.title FROM users u LEFT JOIN posts p ON p.id = u.id", "name:String title:String?"},
      {"SELECT u.name, p.title FROM posts p RIGHT JOIN users u ON p.user_id = u.id", "name:String title:String?"},
      {"SELECT u.name, p.title FROM users u FULL JOIN posts p ON p.user_id = u.id", "name:String? title:String?"},
      {"SELECT a.name, b.name AS other FROM users a LEFT JOIN users b ON b.id = a.id + 1", "name:String other:String?"},
      // CTEs, views and subqueries in FROM keep what they wrap.
      {"WITH x AS (SELECT id, name FROM users) SELECT name FROM x", "name:String"},
      {"WITH x AS (SELECT u.id, p.title FROM users u LEFT JOIN posts p ON p.user_id = u.id) SELECT id, title FROM x",
       "id:i64 title:String?"},
      {"SELECT id, name FROM user_names", "id:i64 name:String"},
      {"SELECT name, title FROM user_posts", "name:String title:String?"},
      {"SELECT s.name FROM (SELECT name FROM users ORDER BY email LIMIT 3) s", "name:String"},
      {"SELECT u.name, s.title FROM users u LEFT JOIN (SELECT user_id, title FROM posts WHERE id > 3) s "
       "ON s.user_id = u.id", "name:String title:String?"},
      {"SELECT u.name, s.n FROM users u LEFT JOIN (SELECT user_id, count(*) AS n FROM posts GROUP BY user_id) s "
       "ON s.user_id = u.id", "name:String n:-?"},
      {"SELECT name FROM users ORDER BY email", "name:String"},
      {"SELECT DISTINCT name FROM users", "name:String"},
      // A scalar subquery can find no row.
      {"SELECT (SELECT name FROM users WHERE id = 1) AS n", "n:String?"},
      {"SELECT id FROM users WHERE id IN (SELECT user_id FROM posts)", "id:i64"},
      // Compound selects: any arm may bring the NULL.
      {"SELECT name FROM users UNION ALL SELECT title FROM posts", "name:String?"},
      {"SELECT name FROM users UNION SELECT title FROM posts", "name:String?"},
      // Aggregates: count is a non-null i64; other aggregates and bare columns beside them are
      // nullable (an empty table has no row to take them from).
      {"SELECT count(*) AS n, max(id) AS m FROM users", "n:i64 m:-?"},
      {"SELECT count(email) AS n FROM users", "n:i64"},
      {"SELECT count(*) FROM users", "count(*):i64"},
      {"SELECT name, max(id) AS m FROM users", "name:String? m:-?"},
      {"SELECT name, count(*) AS n FROM users GROUP BY name", "name:String? n:i64"},
      {"SELECT (SELECT count(*) FROM posts) AS n", "n:-?"},
      // Expressions have no origin.
      {"SELECT name || '!' AS x, 1 AS one FROM users", "x:-? one:-?"},
      // RETURNING rows come from what was written: a new rowid is never NULL; a value written
      // from an expression is not followed.
      {"INSERT INTO users (name, active, balance) VALUES ('a', 1, 0) RETURNING id, name", "id:i64 name:String?"},
      {"UPDATE users SET email = NULL RETURNING id, name, email", "id:i64? name:String? email:String?"},
      {"DELETE FROM posts WHERE id = 1", ""},
  };
  // A failing row does not stop the loop, and the SQL in the message tells which one it was.
  for (const Case& c : cases) EXPECT_EQ(describe(c.sql), c.columns) << c.sql;
}

TEST_F(Statements, Parameters) {
  Result<sqlite3*> db = read_only_connection(path_);
  ASSERT_TRUE(db.ok());
  // SQLite numbers these in order: `?1` is 1, `:name` 2, `@e` 3 and `$d` 4. The bare `?` takes the
  // next number after the largest so far, 5, and the second `:name` reuses 2. Six placeholders
  // therefore make five parameters.
  Result<Describe> d =
      describe_statement(*db, "SELECT id FROM users WHERE id = ?1 OR name = :name OR email = @e OR email = $d "
                              "OR id = ? OR name = :name");
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_EQ(d->parameter_count, 5u);
  ASSERT_EQ(d->parameter_names.size(), 5u);
  // Names keep their leading character, and parameter n sits at index n - 1.
  EXPECT_EQ(*d->parameter_names[0], "?1");
  EXPECT_EQ(*d->parameter_names[1], ":name");
  EXPECT_EQ(*d->parameter_names[2], "@e");
  EXPECT_EQ(*d->parameter_names[3], "$d");
  // A bare `?` has a number but no name, so its entry is there and empty.
  EXPECT_FALSE(d->parameter_names[4].has_value());
  // The count is the largest parameter number, not how many are written: `?3` alone gives 3, with
  // 1 and 2 unused.
  Result<Describe> numbered = describe_statement(*db, "SELECT ?3");
  ASSERT_TRUE(numbered.ok());
  EXPECT_EQ(numbered->parameter_count, 3u);
  ASSERT_EQ(numbered->columns.size(), 1u);
  // The column is the parameter itself, so there is no table it could come from.
  EXPECT_EQ(numbered->columns[0].origin_table.has_value(), false);
}

TEST_F(Statements, Origins) {
  Result<sqlite3*> db = read_only_connection(path_);
  ASSERT_TRUE(db.ok());
  // The result column has the alias `mail`, while the origin gives the real table `users` and not
  // its alias `u`. The declared type keeps its length, as written in the schema.
  Result<Describe> d = describe_statement(*db, "SELECT u.email AS mail FROM users u");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->columns[0].name, "mail");
  EXPECT_EQ(*d->columns[0].declared_type, "VARCHAR(80)");
  EXPECT_EQ(*d->columns[0].origin_table, "users");
  EXPECT_EQ(*d->columns[0].origin_column, "email");
}

TEST_F(Statements, Errors) {
  struct Case {
    const char* sql;
    const char* message;
  } cases[] = {
      {"SELEC 1", "error: error returned from SQLite: near \"SELEC\": syntax error at line 1, column 1:\n1 | SELEC 1\n  | ^"},
      {"SELECT id\n  FROM users WHERE )", "error: error returned from SQLite: near \")\": syntax error at line 2, "
                                          "column 20:\n2 |   FROM users WHERE )\n  |                    ^"},
      {"SELECT id FROM nope", "error: error returned from SQLite: no such table: nope"},
      {"SELECT nope FROM users", "error: error returned from SQLite: no such column: nope at line 1, column 8:"},
      {"SELECT 1; SELECT 2", "error: the query must be a single SQL statement; another one follows the first at line 1, "
                             "column 11:\n1 | SELECT 1; SELECT 2\n  |           ^"},
      {"SELECT 1; /* two */ ; -- and\n x", "error: the query must be a single SQL statement; another one follows the "
                                           "first at line 2, column 2:"},
      {"  -- nothing\n", "error: the query holds no SQL statement"},
      {"", "error: the query holds no SQL statement"},
  };
  for (const Case& c : cases) {
    std::string got = describe(c.sql);
    // Only the start is compared, so a row can leave out the quoted source line that follows the
    // position.
    EXPECT_EQ(got.substr(0, std::string(c.message).size()), c.message) << c.sql << "\n" << got;
  }
  // Comments, blanks and stray semicolons after the statement do not count as another one, so the
  // query is accepted.
  EXPECT_EQ(describe("SELECT 1; -- done\n;  "), "1:-?");
  // Columns count in characters, not bytes.
  EXPECT_NE(describe("SELECT 'ünï', nope").find("at line 1, column 15:"), std::string::npos) << describe("SELECT 'ünï', nope");
}

// Reads the whole file in binary mode, so that two calls can be compared byte for byte.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Statements, NeverWrites) {
  std::string before = file_bytes(path_);
  // Describing a statement that writes has to succeed, since such queries are checked like others,
  // yet it must not carry out the write.
  for (const char* sql : {"INSERT INTO users (name, active, balance) VALUES ('a', 1, 0)", "DELETE FROM users",
                          "DROP TABLE posts", "CREATE TABLE more (x)", "UPDATE users SET name = 'b' RETURNING id"}) {
    std::string got = describe(sql);
    // Looks for the bare word because `describe` has two error prefixes, and both contain it.
    EXPECT_EQ(got.find("error"), std::string::npos) << sql << ": " << got;
  }
  EXPECT_EQ(file_bytes(path_), before);
  // Files that SQLite puts beside a database for its rollback journal, write-ahead log and shared
  // memory. Even a brief appearance that left one behind would count as a write.
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    EXPECT_FALSE(std::filesystem::exists(path_ + suffix)) << suffix;
  // A plain `sqlite3_open` would create a missing file, so both the error and the absence of the
  // file afterwards are checked.
  std::string missing = dir_.at("missing.db");
  Result<sqlite3*> none = read_only_connection(missing);
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.error().message.find("cannot open the SQLite database " + missing + ": No such file or directory"),
            std::string::npos) << none.error().message;
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// A WAL database is read without creating its -wal and -shm files when no one has it open, and
// read under its locks, new writes seen, once a writer has.
TEST_F(Statements, WalDatabases) {
  std::string wal = dir_.at("wal.db");
  testing::run_sql(wal, "PRAGMA journal_mode = WAL; CREATE TABLE t (x TEXT NOT NULL);");
  // WAL mode is stored in the database file, but the log is removed when the last connection
  // closes cleanly. The test needs this starting state, or the later check for a missing `-wal`
  // would prove nothing.
  ASSERT_FALSE(std::filesystem::exists(wal + "-wal"));
  std::string before = file_bytes(wal);
  // Asks for the connection again on each call, so the second description can take account of a
  // writer that was not there for the first.
  auto describe_on = [&](const char* sql) {
    Result<sqlite3*> db = read_only_connection(wal);
    if (!db) return "open error: " + db.error().message;
    Result<Describe> d = describe_statement(*db, sql);
    return d ? render(*d) : "error: " + d.error().message;
  };
  EXPECT_EQ(describe_on("SELECT x FROM t"), "x:String");
  EXPECT_FALSE(std::filesystem::exists(wal + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(wal + "-shm"));
  EXPECT_EQ(file_bytes(wal), before);

  // Stays open until the description is done. Closing the last writer would move its changes into
  // the main file, and the new table would then be visible without reading the log.
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(wal.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "CREATE TABLE u (y INTEGER NOT NULL)", nullptr, nullptr, nullptr), SQLITE_OK);
  // Table `u` was created after the first description, so finding it shows that neither an old
  // schema nor the main file alone was used.
  EXPECT_EQ(describe_on("SELECT y FROM u"), "y:i64");
  sqlite3_close(writer);
}

TEST_F(Statements, ReopensAReplacedFile) {
  // The expected start is 50 characters long: 7 for `error: `, 28 for `error returned from SQLite:
  // ` and 15 for `no such table: `. The cut leaves out the table name.
  EXPECT_EQ(describe("SELECT x FROM later").substr(0, 50), "error: error returned from SQLite: no such table: ");
  std::string next = dir_.at("next.db");
  testing::run_sql(next, "CREATE TABLE later (x TEXT NOT NULL);");
  // Puts a different file under the same path. A connection still open on the old file would go on
  // reading the old schema, so the next call has to notice the change.
  std::filesystem::rename(next, path_);
  EXPECT_EQ(describe("SELECT x FROM later"), "x:String");
}

TEST_F(Statements, WaitsForALockThenSaysSo) {
  std::string locked = dir_.at("locked.db");
  testing::run_sql(locked, "CREATE TABLE t (x);");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(locked.c_str(), &writer), SQLITE_OK);
  // An exclusive transaction outside WAL mode keeps other connections from reading, even the
  // schema.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
  Result<sqlite3*> db = read_only_connection(locked, 50);
  // Opening succeeds in spite of the lock; it is the description, which has to read the schema,
  // that runs into it.
  ASSERT_TRUE(db.ok()) << db.error().message;
  Result<Describe> d = describe_statement(*db, "SELECT x FROM t");
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().message.rfind("the SQLite database is locked by another connection (database is locked)", 0), 0u)
      << d.error().message;
  // Ends the transaction and so releases the lock.
  sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  // Uses the same handle as the failed attempt, which shows that a lock error does not spoil the
  // connection.
  Result<Describe> after = describe_statement(*db, "SELECT x FROM t");
  EXPECT_TRUE(after.ok());
}

TEST(Affinity, DeclaredTypes) {
  // SQLite's affinity rules look for parts of the name in a fixed order, with `INT` first. That is
  // why `POINT` is an integer, and why `CHARINT` is one although it also contains `CHAR`. Booleans
  // and dates go beyond those rules, under which they would be numeric: they get `bool` and
  // `String`. `DECIMAL(10,5)` matches no earlier rule and ends up as `f64`.
  struct Case {
    const char* declared;
    const char* type;  // "-": none
  } cases[] = {
      {"INTEGER", "i64"}, {"int", "i64"}, {"BIGINT", "i64"}, {"UNSIGNED BIG INT", "i64"}, {"POINT", "i64"},
      {"TEXT", "String"}, {"VARCHAR(255)", "String"}, {"NCHAR(55)", "String"}, {"CLOB", "String"},
      {"BLOB", "Vec<u8>"}, {"REAL", "f64"}, {"DOUBLE PRECISION", "f64"}, {"FLOAT", "f64"},
      {"NUMERIC", "f64"}, {"DECIMAL(10,5)", "f64"}, {"BOOLEAN", "bool"}, {" bool ", "bool"},
      {"DATE", "String"}, {"DATETIME", "String"}, {"TIMESTAMP", "String"}, {"TIME", "String"},
      {"", "-"}, {"ANY", "-"}, {"CHARINT", "i64"},
  };
  for (const Case& c : cases) {
    // No type is a valid answer, given for an empty declaration and for `ANY`, where a column can
    // hold values of different types.
    Optional<RustType> t = rust_type_of_declared(c.declared);
    EXPECT_EQ(t ? std::string(rust_type_name(*t)) : std::string("-"), c.type) << c.declared;
  }
}

}  // namespace
}  // namespace kelp::drivers::sqlite
