// sys/win32/env.cpp - environment variables and the working directory through the
// wide-character APIs: values are UTF-16, read back as UTF-8.
#ifdef _WIN32
#include "sys/env.h"

#include "sys/win32/wide.h"
#include "unicode/debug_str.h"
#include "unicode/utf8.h"

namespace kelp {

Optional<std::string> env(std::string_view name) {
  // A name with a NUL or '=' can name no variable.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) return std::nullopt;
  Optional<std::wstring> wide_name = win32::to_wide(name);
  if (!wide_name) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0 && ::GetLastError() != ERROR_SUCCESS) return std::nullopt;  // unset
    if (n < value.size()) {
      // A value that is not valid UTF-16 (an unpaired surrogate) is not Unicode, as in Rust.
      std::string text = win32::from_wide(value.data(), n);
      if (!is_valid_utf8(text)) return std::nullopt;
      return text;
    }
    value.resize(n);  // the size needed, with its NUL
  }
}

std::string env_missing_description(std::string_view name) {
  Optional<std::wstring> wide_name = win32::to_wide(name);
  if (!wide_name || name.empty() || name.find('=') != std::string_view::npos) return "environment variable not found";
  std::wstring value(32768, L'\0');
  DWORD n = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
  if (n == 0 || n >= value.size()) return "environment variable not found";
  // As Rust shows such a value: each unpaired surrogate as an escape, the rest as debug text.
  std::string shown = "\"";
  std::size_t start = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    const bool lone = i < n && value[i] >= 0xD800 && value[i] <= 0xDFFF &&
                      !(value[i] <= 0xDBFF && i + 1 < n && value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) &&
                      !(value[i] >= 0xDC00 && i > 0 && value[i - 1] >= 0xD800 && value[i - 1] <= 0xDBFF);
    if (i == n || lone) {
      std::string part = debug_str(win32::from_wide(value.data() + start, i - start));
      shown += part.substr(1, part.size() - 2);
      if (lone) {
        static constexpr char kHex[] = "0123456789abcdef";
        shown += "\\u{";
        for (int shift = 12; shift >= 0; shift -= 4) shown += kHex[(value[i] >> shift) & 0xF];
        shown += '}';
      }
      start = i + 1;
    }
  }
  return "environment variable was not valid unicode: " + shown + "\"";
}

Optional<std::string> current_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return win32::from_wide(buffer.data(), n);
    buffer.resize(n);
  }
}

}  // namespace kelp
#endif  // _WIN32
