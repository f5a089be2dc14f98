// sys/path.cpp - joining, displaying and walking up paths, for both path syntaxes.
#include "sys/path.h"

#include "sys/fs.h"
#include "unicode/utf8.h"

namespace kelp::fs {
namespace path_detail {

// The end of the component that starts at `i` (the next separator, or the end).
std::size_t component_end(std::string_view path, std::size_t i) {
  while (i < path.size() && !is_separator(path[i])) ++i;
  return i;
}

[[maybe_unused]] bool is_drive(std::string_view path, std::size_t i) {
  return i + 1 < path.size() && path[i + 1] == ':' &&
         ((path[i] >= 'A' && path[i] <= 'Z') || (path[i] >= 'a' && path[i] <= 'z'));
}

}  // namespace path_detail

bool is_rooted(std::string_view path) {
#ifdef _WIN32
  return (!path.empty() && is_separator(path[0])) || path_detail::is_drive(path, 0);
#else
  return !path.empty() && path[0] == '/';
#endif
}

std::size_t root_length(std::string_view path) {
#ifdef _WIN32
  using path_detail::component_end;
  std::size_t i = 0;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) {
      // \\?\C:\, \\?\UNC\server\share\, \\.\device\.
      i = 4;
      if (path_detail::is_drive(path, i)) {
        i += 2;
      } else if (path.substr(i, 4) == "UNC\\") {
        i = component_end(path, i + 4);
        if (i < path.size()) i = component_end(path, i + 1);
      } else {
        i = component_end(path, i);
      }
    } else {
      // \\server\share\.
      i = component_end(path, 2);
      if (i < path.size()) i = component_end(path, i + 1);
    }
  } else if (path_detail::is_drive(path, 0)) {
    i = 2;
  }
  if (i < path.size() && is_separator(path[i])) ++i;
  return i;
#else
  return !path.empty() && path[0] == '/' ? 1 : 0;
#endif
}

Optional<std::string> parent_directory(std::string_view dir) {
  const std::size_t root = root_length(dir);
  if (dir.size() <= root) return std::nullopt;
  std::size_t cut = dir.size();
  while (cut > root && !is_separator(dir[cut - 1])) --cut;
  // `cut` is past the last separator after the root; the parent ends before that separator.
  if (cut <= root) return std::string(dir.substr(0, root));
  return std::string(dir.substr(0, cut - 1));
}

std::string join_path(std::string_view base, std::string_view name) {
  // A rooted name replaces the base (on Windows also one with a drive or server: no caller
  // joins a name that has only a root there, as resolve_path refuses rooted paths).
  if (is_rooted(name)) return std::string(name);
  std::string out(base);
#ifdef _WIN32
  if (!out.empty() && !is_separator(out.back())) out += '\\';
#else
  if (!out.empty() && out.back() != '/') out += '/';
#endif
  out.append(name);
  return out;
}

std::string display_path(std::string_view path) {
#ifdef _WIN32
  // A name that was not valid UTF-16 holds WTF-8 surrogates (ED A0..BF xx): each shows as one
  // U+FFFD, as Rust shows it, rather than as three.
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(path[k]); };
    if (b(i) == 0xED && b(i + 1) >= 0xA0 && b(i + 1) <= 0xBF && (b(i + 2) & 0xC0) == 0x80) {
      out += utf8_lossy(path.substr(start, i - start));
      out += "\xEF\xBF\xBD";
      start = i + 3;
      i += 2;
    }
  }
  out += utf8_lossy(path.substr(start));
  return out;
#else
  return utf8_lossy(path);
#endif
}

}  // namespace kelp::fs
