// sys/win32/wide.cpp - UTF-8 (WTF-8) to UTF-16 and back.
#ifdef _WIN32
#include "sys/win32/wide.h"

#include "unicode/utf8.h"

namespace kelp::win32 {

Optional<std::wstring> to_wide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b0 = static_cast<unsigned char>(text[i]);
    if (b0 == 0) return std::nullopt;
    if (b0 < 0x80) {
      out += static_cast<wchar_t>(b0);
      ++i;
      continue;
    }
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (len == 0 || b0 > 0xF4 || i + len > text.size()) return std::nullopt;
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF) return std::nullopt;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      // A surrogate here is an unpaired one carried by WTF-8; a pair written as two of them is
      // not WTF-8, and would come out as the pair it spells.
      out += static_cast<wchar_t>(cp);
    }
    i += len;
  }
  return out;
}

std::string from_wide(const wchar_t* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    char32_t cp = static_cast<char16_t>(text[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length) {
      char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    append_utf8(out, cp);  // an unpaired surrogate as its three bytes: WTF-8
  }
  return out;
}

namespace wide_detail {

bool is_path_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The verbatim form of `path` below its root (`rest`, what follows C:\ or \\server\share):
// `root` then each component, with empty and `.` components dropped and `..` removing the one
// before it (none above the root). A trailing separator is kept.
std::wstring verbatim_below(std::wstring root, std::wstring_view rest) {
  std::size_t root_length = root.size();
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t end = i;
    while (end < rest.size() && !is_path_separator(rest[end])) ++end;
    std::wstring_view component = rest.substr(i, end - i);
    if (component == L"..") {
      if (root.size() > root_length) root.resize(root.rfind(L'\\'));
    } else if (!component.empty() && component != L".") {
      root += L'\\';
      root += component;
    }
    i = end + 1;
  }
  if (!rest.empty() && is_path_separator(rest.back())) root += L'\\';
  else if (root.size() == root_length && root.back() != L'\\') root += L'\\';
  return root;
}

}  // namespace wide_detail

std::wstring long_path_form(std::wstring path) {
  using wide_detail::is_path_separator;
  if (path.size() < MAX_PATH) return path;
  // Verbatim (\\?\) and NT (\??\) paths are passed on untouched by the system already.
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\??\\")) return path;
  const bool drive_letter = (path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z');
  if (drive_letter && path[1] == L':' && is_path_separator(path[2]))
    return wide_detail::verbatim_below(L"\\\\?\\" + path.substr(0, 2), std::wstring_view(path).substr(3));
  if (is_path_separator(path[0]) && is_path_separator(path[1])) {
    // \\.\ (and \\?\ written with any '/') names a device, not a share.
    if ((path[2] == L'.' || path[2] == L'?') && is_path_separator(path[3])) return path;
    std::size_t server_end = 2;
    while (server_end < path.size() && !is_path_separator(path[server_end])) ++server_end;
    std::size_t share_end = server_end + 1;
    while (share_end < path.size() && !is_path_separator(path[share_end])) ++share_end;
    if (server_end == 2 || server_end == path.size() || share_end == server_end + 1) return path;
    std::wstring root = L"\\\\?\\UNC\\" + path.substr(2, server_end - 2) + L"\\" +
                        path.substr(server_end + 1, share_end - server_end - 1);
    std::wstring_view rest = share_end < path.size() ? std::wstring_view(path).substr(share_end + 1) : L"";
    return wide_detail::verbatim_below(std::move(root), rest);
  }
  return path;
}

Optional<std::wstring> to_wide_path(std::string_view path) {
  Optional<std::wstring> wide = to_wide(path);
  if (wide) *wide = long_path_form(std::move(*wide));
  return wide;
}

}  // namespace kelp::win32
#endif  // _WIN32
