// sys/env.cpp - environment variables through getenv.
#include "sys/env.h"

#include <cstdlib>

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

}  // namespace kelp
