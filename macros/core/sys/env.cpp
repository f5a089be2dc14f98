// sys/env.cpp - environment variables through getenv, the working directory through getcwd
// (win32/env.cpp on Windows).
#ifndef _WIN32
#include "sys/env.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "unicode/debug_str.h"
#include "unicode/utf8.h"

namespace kelp {

Optional<std::string> env(std::string_view name) {
  // A name with a NUL or '=' can name no variable.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string env_missing_description(std::string_view name) {
  const char* raw = name.find('\0') == std::string_view::npos ? std::getenv(std::string(name).c_str()) : nullptr;
  if (raw == nullptr) return "environment variable not found";
  return "environment variable was not valid unicode: " + debug_str(raw);
}

Optional<std::string> current_dir() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE || buffer.size() > (std::size_t{1} << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace kelp
#endif  // !_WIN32
