// drivers/sqlite/affinity.cpp - declared type names to Rust types.
#include "drivers/sqlite/affinity.h"

#include <string>

namespace kelp::drivers::sqlite {
namespace affinity_detail {

// Derives a Rust type from a declared column type by tests on a trimmed, upper-cased copy, where
// the first match wins. The tests use upper-case literals, so they rely on that copy; base_name
// returns a view into it and must not outlive it.
std::string upper_trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool has(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// The type name without a size or precision in parentheses: `VARCHAR(20)` → `VARCHAR`.
std::string_view base_name(const std::string& s) {
  std::string_view name = s;
  std::size_t paren = name.find('(');
  // Cutting `BOOL (1)` at the parenthesis leaves a trailing space, which has to go before the name
  // can equal `BOOL`.
  if (paren != std::string_view::npos) name = name.substr(0, paren);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace affinity_detail

Optional<RustType> rust_type_of_declared(std::string_view declared_type) {
  using affinity_detail::has;
  std::string t = affinity_detail::upper_trimmed(declared_type);
  if (t.empty()) return std::nullopt;
  // Matches anywhere in the name and comes first, so `POINT` also gives I64.
  if (has(t, "INT")) return RustType::I64;
  if (has(t, "CHAR") || has(t, "CLOB") || has(t, "TEXT")) return RustType::String;
  if (has(t, "BLOB")) return RustType::Bytes;
  if (has(t, "REAL") || has(t, "FLOA") || has(t, "DOUB")) return RustType::F64;
  std::string_view name = affinity_detail::base_name(t);
  if (name == "BOOLEAN" || name == "BOOL") return RustType::Bool;
  // Compared whole, not as a substring: `COMPANY` is not `ANY` and falls through to F64.
  if (name == "ANY") return std::nullopt;
  if (has(t, "DATE") || has(t, "TIME")) return RustType::String;
  // `DECIMAL(10,2)` matches nothing above and ends here.
  return RustType::F64;
}

}  // namespace kelp::drivers::sqlite
