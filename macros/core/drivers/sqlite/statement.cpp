// drivers/sqlite/statement.cpp - prepare, read the parameters, columns, table metadata and
// bytecode of one statement.
#include "drivers/sqlite/statement.h"

#include <sqlite3.h>

#include <string>

#include "drivers/sqlite/affinity.h"
#include "drivers/sqlite/explain.h"
#include "unicode/utf8.h"

namespace kelp::drivers::sqlite {
namespace statement_detail {

// Finalizes its statement however the scope ends.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  // A copy would own the same handle and finalize it twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // Finalizing null does nothing, so a failed prepare or blank SQL, which leaves `stmt` null,
  // needs no special case.
  ~Statement() { sqlite3_finalize(stmt); }
};

// Copies the text, because SQLite's pointer lasts only until the statement is stepped again or
// finalized.
std::string text_or_empty(const unsigned char* text) {
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Keeps "SQLite has no such text" apart from a text that is empty.
Optional<std::string> optional_text(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// "line L, column C" of a byte offset, and the line itself with a caret under the column.
std::string position_text(std::string_view sql, std::size_t offset) {
  if (offset > sql.size()) offset = sql.size();
  std::size_t line_start = 0, line = 1;
  for (std::size_t i = 0; i < offset; ++i)
    if (sql[i] == '\n') {
      ++line;
      // With "a\nbc" and offset 3, `line` is 2 and `line_start` is 2, so the caret lands on `c`,
      // column 2.
      line_start = i + 1;
    }
  std::size_t line_end = sql.find('\n', line_start);
  if (line_end == std::string_view::npos) line_end = sql.size();
  std::string_view text = sql.substr(line_start, line_end - line_start);
  // In CRLF text the line still ends in `\r`, which would disturb the printed message.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::size_t column = 1;
  std::string caret;
  for (std::size_t i = line_start; i < offset && i < line_end;) {
    // The loop header has no increment: decoding moves `i` past one character, so columns count
    // characters and not bytes.
    char32_t c = decode_utf8(sql, i);
    // A tab is repeated as a tab, so the caret stays under its character at whatever tab width the
    // terminal uses.
    caret += c == '\t' ? '\t' : ' ';
    ++column;
  }
  std::string number = std::to_string(line);
  return " at line " + number + ", column " + std::to_string(column) + ":\n" + number + " | " + utf8_lossy(text) +
         "\n" + std::string(number.size(), ' ') + " | " + caret + "^";
}

// Call this right after the failing call, since the message and offset describe the connection's
// latest error. `sql` must be the very text that was prepared, because the offset indexes into it.
Error sqlite_error(sqlite3* db, int rc, std::string_view sql) {
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
    return Error::plain_error(std::string("the SQLite database is locked by another connection (") + sqlite3_errmsg(db) +
                              "); waited for it, then gave up: try again once the program that holds it is done");
  std::string message = std::string("error returned from SQLite: ") + sqlite3_errmsg(db);
  int offset = sqlite3_error_offset(db);
  // The offset is -1 when the error is not tied to a place in the SQL; the message then stands
  // alone.
  if (offset >= 0) message += position_text(sql, static_cast<std::size_t>(offset));
  return Error::plain_error(std::move(message));
}

// The offset of the first character after `from` that is not blank, a comment or a `;`.
std::size_t next_statement(std::string_view sql, std::size_t from) {
  std::size_t i = from;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ';') {
      // Stray semicolons are skipped like blanks, so `SELECT 1;;` still counts as one statement.
      ++i;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      std::size_t end = sql.find("*/", i + 2);
      // An unclosed block comment runs to the end of the text, as it does for SQLite.
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      return i;
    }
  }
  return sql.size();
}

// The bytecode of the prepared statement's SQL.
Result<Vec<Instruction>> explain(sqlite3* db, std::string_view statement_sql) {
  // Stepping an EXPLAIN statement returns the program's instructions as rows without running them,
  // so the parameters can stay unbound.
  std::string text = "EXPLAIN " + std::string(statement_sql);
  Statement st;
  int rc = sqlite3_prepare_v3(db, text.data(), static_cast<int>(text.size()), 0, &st.stmt, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(db, rc, text);
  Vec<Instruction> program;
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    Instruction op;
    // Column 0 is the instruction's address, which the reading does not use; opcode, p1, p2, p3
    // and p4 follow it.
    op.opcode = text_or_empty(sqlite3_column_text(st.stmt, 1));
    op.p1 = sqlite3_column_int64(st.stmt, 2);
    op.p2 = sqlite3_column_int64(st.stmt, 3);
    op.p3 = sqlite3_column_int64(st.stmt, 4);
    op.p4 = text_or_empty(sqlite3_column_text(st.stmt, 5));
    program.push_back(std::move(op));
  }
  // The loop also ends on an error. A partial listing is refused, since a missing instruction
  // could hide a NULL.
  if (rc != SQLITE_DONE) return sqlite_error(db, rc, text);
  return program;
}

// The name `SELECT rowid FROM table` reports as its origin: the INTEGER PRIMARY KEY column
// that aliases the rowid, or "rowid"; nothing for a WITHOUT ROWID table.
Optional<std::string> rowid_column(sqlite3* db, const std::string& schema, const std::string& table) {
  std::string sql = "SELECT rowid FROM \"";
  // A quote inside a quoted identifier is doubled: `a"b` becomes `a""b`.
  for (char c : schema) sql += c == '"' ? std::string("\"\"") : std::string(1, c);
  sql += "\".\"";
  for (char c : table) sql += c == '"' ? std::string("\"\"") : std::string(1, c);
  sql += "\"";
  Statement st;
  // The statement is only prepared, as the origin name is known without reading a row. A WITHOUT
  // ROWID table normally fails here, having no `rowid`.
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, 0, &st.stmt, nullptr) != SQLITE_OK) return std::nullopt;
  return optional_text(sqlite3_column_origin_name(st.stmt, 0));
}

// Answers false when the lookup fails or finds no row, which sends `origin_not_null` on to its
// stricter rowid test.
bool is_without_rowid(sqlite3* db, const std::string& schema, const std::string& table) {
  Statement st;
  const char* sql = "SELECT wr FROM pragma_table_list WHERE schema = ?1 AND name = ?2";
  if (sqlite3_prepare_v3(db, sql, -1, 0, &st.stmt, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(st.stmt, 1, schema.data(), static_cast<int>(schema.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st.stmt, 2, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  return sqlite3_step(st.stmt) == SQLITE_ROW && sqlite3_column_int(st.stmt, 0) != 0;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Whether the table's metadata says the origin column never holds NULL: NOT NULL, the rowid
// or its INTEGER PRIMARY KEY alias, or a primary key column of a WITHOUT ROWID table. (A
// primary key of another type in a rowid table can hold NULL.)
bool origin_not_null(sqlite3* db, const std::string& schema, const std::string& table, const std::string& column) {
  const char* declared = nullptr;
  const char* collation = nullptr;
  int not_null = 0, primary_key = 0, autoincrement = 0;
  // A failed lookup counts as "may be NULL", the answer that promises less.
  if (sqlite3_table_column_metadata(db, schema.c_str(), table.c_str(), column.c_str(), &declared, &collation,
                                    &not_null, &primary_key, &autoincrement) != SQLITE_OK)
    return false;
  if (not_null != 0) return true;
  if (primary_key == 0) return false;
  if (is_without_rowid(db, schema, table)) return true;
  Optional<std::string> rowid = rowid_column(db, schema, table);
  // For `id INTEGER PRIMARY KEY` the rowid's origin is `id`, so the names match; for `id TEXT
  // PRIMARY KEY` it is `rowid`, so they don't. The type test covers a column itself named `rowid`
  // but declared, say, TEXT, which hides the real rowid.
  return rowid && *rowid == column && declared != nullptr && equals_ignoring_ascii_case(declared, "INTEGER");
}

// `program` must be the listing of the same statement as `stmt`, since `i` selects the column in
// both.
DescribedColumn describe_column(sqlite3* db, sqlite3_stmt* stmt, int i, const Vec<Instruction>& program) {
  DescribedColumn column;
  const char* name = sqlite3_column_name(stmt, i);
  column.name = name != nullptr ? name : "";
  column.declared_type = optional_text(sqlite3_column_decltype(stmt, i));
  Optional<std::string> schema = optional_text(sqlite3_column_database_name(stmt, i));
  column.origin_table = optional_text(sqlite3_column_table_name(stmt, i));
  column.origin_column = optional_text(sqlite3_column_origin_name(stmt, i));
  ColumnFlow flow = column_flow(program, static_cast<std::size_t>(i));
  // SQLite reports an origin only for a result column that is a plain reference to a table column,
  // possibly through a subquery or view; an expression has none.
  if (column.origin_table && column.origin_column && schema) {
    if (column.declared_type) column.type = rust_type_of_declared(*column.declared_type);
    // Both the bytecode and the metadata must rule NULL out: a NOT NULL column on the right of a
    // LEFT JOIN is still nullable. The metadata is not queried once the bytecode allows NULL.
    column.nullable = flow.may_be_null || !origin_not_null(db, *schema, *column.origin_table, *column.origin_column);
  } else if (flow.is_count) {
    column.type = RustType::I64;
    column.nullable = false;
  } else {
    if (column.declared_type) column.type = rust_type_of_declared(*column.declared_type);
    // Any other expression is nullable, even `SELECT 1`, because no table constraint vouches for
    // it.
    column.nullable = true;
  }
  return column;
}

}  // namespace statement_detail

Result<Describe> describe_statement(sqlite3* db, std::string_view sql) {
  using namespace statement_detail;
  // The length is cast to `int` below; a larger one could turn negative, which SQLite takes as
  // "read up to the NUL", and a `string_view` need not have one.
  if (sql.size() > 0x7FFFFFFF) return Error::plain_error("the query is too long for SQLite");
  Statement st;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &st.stmt, &tail);
  if (rc != SQLITE_OK) return sqlite_error(db, rc, sql);
  // Text of only blanks or comments prepares successfully but yields no statement.
  if (st.stmt == nullptr) return Error::plain_error("the query holds no SQL statement");
  // For `SELECT 1; SELECT 2`, `end` is 9, just past the first semicolon, and `next` is 10, where
  // the second statement starts and is refused.
  std::size_t end = tail != nullptr ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
  std::size_t next = next_statement(sql, end);
  if (next < sql.size())
    return Error::plain_error("the query must be a single SQL statement; another one follows the first" +
                              position_text(sql, next));

  Describe out;
  // This is the largest parameter index, not the number of markers: `?3` alone gives 3, with no
  // name for 1 and 2.
  int parameters = sqlite3_bind_parameter_count(st.stmt);
  out.parameter_count = static_cast<std::uint32_t>(parameters);
  for (int i = 1; i <= parameters; ++i) {
    Optional<std::string> name = optional_text(sqlite3_bind_parameter_name(st.stmt, i));
    out.parameter_names.push_back(std::move(name));
  }
  int columns = sqlite3_column_count(st.stmt);
  Vec<Instruction> program;
  if (columns > 0) {
    // Only the first statement's own text is explained, without trailing blanks or comments. A
    // statement with no result columns skips this, as nothing would read the listing.
    KELP_TRY(listing, explain(db, std::string_view(sql.data(), end)));
    program = std::move(listing);
  }
  for (int i = 0; i < columns; ++i) out.columns.push_back(describe_column(db, st.stmt, i, program));
  return out;
}

}  // namespace kelp::drivers::sqlite
