// sys/resolve_path.cpp - manifest-relative path resolution.
#include "sys/resolve_path.h"

#include <cstdlib>

#include "sys/fs.h"
#include "unicode/utf8.h"

namespace kelp {
namespace resolve_path_detail {

// Number of components of a relative path as Rust's Path sees them: a leading "." counts,
// ".." and names count, empty segments and other "." segments do not.
std::size_t relative_component_count(std::string_view path) {
  std::size_t count = 0;
  std::size_t i = 0;
  if (path.size() >= 1 && path[0] == '.' && (path.size() == 1 || path[1] == '/')) {
    ++count;
    i = 1;
  }
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(i, end - i);
    if (!segment.empty() && segment != ".") ++count;
    i = end + 1;
  }
  return count;
}

}  // namespace resolve_path_detail

Result<std::string> resolve_path(std::string_view path, SpanId error_span) {
  if (!path.empty() && path.front() == '/')
    return Error::at(error_span, "absolute paths will only work on the current machine");
  // The parent (the path less its last component) must exist and be non-empty.
  if (resolve_path_detail::relative_component_count(path) < 2)
    return Error::at(error_span, "paths relative to the current file's directory are not currently supported");
  const char* manifest_dir = std::getenv("CARGO_MANIFEST_DIR");
  if (manifest_dir == nullptr || !is_valid_utf8(manifest_dir))
    return Error::at(error_span, "CARGO_MANIFEST_DIR is not set; please use Cargo to build");
  return fs::join_path(manifest_dir, path);
}

}  // namespace kelp
