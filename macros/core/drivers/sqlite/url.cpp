// drivers/sqlite/url.cpp - from a `sqlite:` URL to a file path.
#include "drivers/sqlite/url.h"

#include "sys/fs.h"
#include "url/percent_encode.h"

namespace kelp::drivers::sqlite {
namespace url_detail {

// Turns a `sqlite:` URL into a file path: the scheme is matched in any ASCII case, the query or
// fragment is cut off, the rest is percent-decoded and a relative path is joined to the package
// root. Only `text` is folded, so `prefix` must be lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace url_detail

Result<std::string> database_path(std::string_view url, std::string_view package_root) {
  std::string_view rest = url;
  if (!url_detail::starts_with_ignoring_case(rest, "sqlite:"))
    return Error::plain_error("a SQLite `DATABASE_URL` starts with `sqlite:`");
  rest.remove_prefix(7);
  if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
  std::size_t query = rest.find_first_of("?#");
  std::string_view params = query == std::string_view::npos ? std::string_view{} : rest.substr(query);
  if (query != std::string_view::npos) rest = rest.substr(0, query);
  // Decoded after the cut, so an escaped `%3F` stays in the file name as `?`.
  std::string path = url::percent_decode(rest);
  if (path.empty() || path == ":memory:" || params.find("mode=memory") != std::string_view::npos)
    return Error::plain_error("`DATABASE_URL` must name a SQLite database file for the query macros to read its "
                              "schema, as in `sqlite://data/app.db`; an in-memory database has none");
  // A decoded `%00` would end the path early wherever it is used as a C string.
  if (path.find('\0') != std::string::npos) return Error::plain_error("the SQLite database path in `DATABASE_URL` holds a NUL byte");
  if (path.front() == '/') return path;
  return fs::join_path(package_root, path);
}

}  // namespace kelp::drivers::sqlite
