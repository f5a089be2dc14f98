// sys/resolve_path.cpp - manifest-relative path resolution.
#include "sys/resolve_path.h"

#include "sys/env.h"
#include "sys/fs.h"
#include "sys/path.h"

namespace kelp {
namespace resolve_path_detail {

// Number of components of a relative path as Rust's Path sees them: a leading "." counts,
// ".." and names count, empty segments and other "." segments do not.
std::size_t relative_component_count(std::string_view path) {
  std::size_t count = 0;
  std::size_t i = 0;
  if (path.size() >= 1 && path[0] == '.' && (path.size() == 1 || fs::is_separator(path[1]))) {
    ++count;
    i = 1;
  }
  while (i < path.size()) {
    std::size_t end = i;
    while (end < path.size() && !fs::is_separator(path[end])) ++end;
    std::string_view segment = path.substr(i, end - i);
    if (!segment.empty() && segment != ".") ++count;
    i = end + 1;
  }
  return count;
}

}  // namespace resolve_path_detail

Result<std::string> resolve_path(std::string_view path, SpanId error_span) {
  // On Windows also a path from the drive's root or with a drive (`\x.sql`, `C:x.sql`).
  if (fs::is_rooted(path)) return Error::at(error_span, "absolute paths will only work on the current machine");
  // The parent (the path less its last component) must exist and be non-empty.
  if (resolve_path_detail::relative_component_count(path) < 2)
    return Error::at(error_span, "paths relative to the current file's directory are not currently supported");
  Optional<std::string> manifest_dir = env("CARGO_MANIFEST_DIR");
  if (!manifest_dir) return Error::at(error_span, "CARGO_MANIFEST_DIR is not set; please use Cargo to build");
  return fs::join_path(*manifest_dir, path);
}

}  // namespace kelp
