// drivers/postgres/mapping.cpp - the PostgreSQL types the runtime maps, by OID, and what can
// make a NOT NULL origin NULL; no libpq here, so these are tested without a server.
#if defined(KELP_DRIVER_POSTGRES)
#include "drivers/postgres/describe.h"

namespace kelp::drivers::postgres {
namespace mapping_detail {

// Answers from constants and text alone which Rust type an OID maps to and whether the SQL could
// null a NOT NULL origin, and renders an error position as line, column and caret. Each table row
// pairs an element OID with its array OID, so one row serves both lookups. The keyword scan cuts
// the text into words with word_char and compares them with same_word; no state is kept between
// calls.
struct MappedType {
  std::uint32_t oid;
  std::uint32_t array_oid;
  RustType rust;
};

// From pg_type.dat: the OIDs are fixed for the built-in types.
constexpr MappedType kMapped[] = {
    {16, 1000, RustType::Bool},     {21, 1005, RustType::I16},    {23, 1007, RustType::I32},
    {20, 1016, RustType::I64},      {700, 1021, RustType::F32},   {701, 1022, RustType::F64},
    {25, 1009, RustType::String},   {1043, 1015, RustType::String}, {1042, 1014, RustType::String},
    {19, 1003, RustType::String},   {17, 1001, RustType::Bytes},  {114, 199, RustType::Json},
    {3802, 3807, RustType::Json},
};

// Digits and underscores belong to a word, so `left_id` is one word and does not match `left`.
bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Folds ASCII capitals in `a` only, so `lower` must already be lower case or it can never match.
bool same_word(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace mapping_detail

Optional<RustType> rust_type_of(std::uint32_t oid) {
  for (const mapping_detail::MappedType& t : mapping_detail::kMapped) {
    if (t.oid == oid) return t.rust;
    // With the int4 row, OID 23 gives I32 and OID 1007 gives an array of I32.
    if (t.array_oid == oid) return array_of(t.rust);
  }
  return std::nullopt;
}

bool may_null_origin_columns(std::string_view sql) {
  using namespace mapping_detail;
  static constexpr std::string_view kWords[] = {"left",  "right",     "full",     "outer", "union", "except",
                                                "intersect", "grouping", "rollup", "cube", "lateral"};
  int selects = 0;
  std::size_t i = 0;
  while (i < sql.size()) {
    if (!word_char(sql[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < sql.size() && word_char(sql[end])) ++end;
    const std::string_view word = sql.substr(i, end - i);
    for (std::string_view w : kWords)
      if (same_word(word, w)) return true;
    // The first `select` is the statement's own; a second one means a nested or further query, as
    // in `SELECT a FROM t WHERE id IN (SELECT ...)`.
    if (same_word(word, "select") && ++selects > 1) return true;
    i = end;
  }
  return false;
}

std::string message_with_position(std::string_view message, std::string_view sql, std::size_t position) {
  // Characters, not bytes: a UTF-8 continuation byte does not start one.
  std::size_t line = 1, column = 1, line_start = 0, counted = 0, i = 0;
  for (; i < sql.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if ((c & 0xC0) == 0x80) continue;
    if (++counted == position) break;
    if (c == '\n') {
      ++line;
      column = 1;
      line_start = i + 1;
    } else {
      ++column;
    }
  }
  std::size_t line_end = sql.find('\n', line_start);
  if (line_end == std::string_view::npos) line_end = sql.size();
  std::string text(message);
  text += " at line " + std::to_string(line) + ", column " + std::to_string(column) + ":\n";
  text += sql.substr(line_start, line_end - line_start);
  text += "\n" + std::string(column - 1, ' ') + "^";
  return text;
}

}  // namespace kelp::drivers::postgres
#endif
