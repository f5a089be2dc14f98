// sys/path.h - path syntax of the platform: separators, roots and parents ('/' on POSIX; on
// Windows '\' and '/', drive letters and the `\\server\share` and `\\?\` prefixes).
#ifndef KELP_SYS_PATH_H
#define KELP_SYS_PATH_H

#include <cstddef>
#include <string>
#include <string_view>

#include "base/optional.h"

namespace kelp::fs {

// Whether `c` separates path components.
inline bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Whether `path` starts at a root or, on Windows, names a drive or server (`C:`, `\\server`,
// `\\?\`): a path that means something only on the machine it was written on.
bool is_rooted(std::string_view path);

// Length of the root that starts `path`: "/" on POSIX; on Windows `C:\`, `\\server\share\`,
// `\\?\C:\` and the like (0 when `path` is relative).
std::size_t root_length(std::string_view path);

// The directory above `dir`, an absolute path without a trailing separator (other than its
// root's); nothing when `dir` is a root.
Optional<std::string> parent_directory(std::string_view dir);

}  // namespace kelp::fs

#endif
