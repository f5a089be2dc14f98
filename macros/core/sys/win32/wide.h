// sys/win32/wide.h - what the Win32 side of sys/ shares: <windows.h> without its min/max macros,
// and paths and environment text converted between the core's UTF-8 and the wide-character
// APIs' UTF-16. Included only by the Win32 sources of sys/.
#ifndef KELP_SYS_WIN32_WIDE_H
#define KELP_SYS_WIN32_WIDE_H

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "base/optional.h"

namespace kelp::win32 {

// UTF-16 of `text`, which is UTF-8 or WTF-8 (UTF-8 that may also hold unpaired surrogates, as
// names read from the file system do). Nothing when `text` is neither, or holds a NUL (which
// would end the text a wide-character API sees).
Optional<std::wstring> to_wide(std::string_view text);

// `text` as WTF-8: UTF-8, with each unpaired surrogate encoded as if it were a code point, as
// Rust keeps Windows names that are not valid UTF-16 (such a name is not valid UTF-8, so it
// reads as "not Unicode" wherever the core asks).
std::string from_wide(const wchar_t* text, std::size_t length);
inline std::string from_wide(const std::wstring& text) { return from_wide(text.data(), text.size()); }

// The form of a wide path the file APIs take at any length. An absolute drive path
// (C:\dir\file) or UNC path (\\server\share\file) of MAX_PATH characters or more becomes verbatim
// (\\?\C:\dir\file, \\?\UNC\server\share\file), with '/' read as '\' and the empty, `.` and `..`
// components resolved, as the system does for a path that is not verbatim (`..` stops at the
// drive or the share). Shorter paths, paths already verbatim and any other path are kept.
std::wstring long_path_form(std::wstring path);

// to_wide() of a path, in the form long_path_form() gives.
Optional<std::wstring> to_wide_path(std::string_view path);

// A handle closed on destruction (INVALID_HANDLE_VALUE and null hold nothing).
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }
  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  // Gives the handle up to the caller, who closes it.
  [[nodiscard]] HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace kelp::win32

#endif  // _WIN32
#endif
