// sys/win32/io_error.cpp - texts of I/O errors on Windows: codes are Win32 error codes
// (GetLastError), described by the system's message table as Rust's standard library does.
#ifdef _WIN32
#include "sys/io_error.h"

#include "sys/win32/wide.h"
#include "unicode/debug_str.h"
#include "unicode/utf8.h"

namespace kelp {
namespace io_error_win32_detail {

// The error kind Rust's standard library assigns to a Win32 error code.
const char* error_kind_name(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_ACCESS_DENIED: return "PermissionDenied";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return "AlreadyExists";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return "BrokenPipe";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "NotFound";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "OutOfMemory";
    case ERROR_INVALID_PARAMETER: return "InvalidInput";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return "InvalidFilename";
    case ERROR_DIRECTORY: return "NotADirectory";
    case ERROR_DIR_NOT_EMPTY: return "DirectoryNotEmpty";
    case ERROR_FILE_TOO_LARGE: return "FileTooLarge";
    case ERROR_CANT_RESOLVE_FILENAME: return "FilesystemLoop";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "StorageFull";
    case 1295: return "FilesystemQuotaExceeded";  // ERROR_DISK_QUOTA_EXCEEDED
    case ERROR_NOT_SAME_DEVICE: return "CrossesDevices";
    case ERROR_CALL_NOT_IMPLEMENTED: return "Unsupported";
    case ERROR_WRITE_PROTECT: return "ReadOnlyFilesystem";
    case ERROR_BUSY: return "ResourceBusy";
    case ERROR_POSSIBLE_DEADLOCK: return "Deadlock";
    case ERROR_TOO_MANY_LINKS: return "TooManyLinks";
    case ERROR_SEM_TIMEOUT:
    case WAIT_TIMEOUT:
    case ERROR_TIMEOUT:
    case ERROR_OPERATION_ABORTED: return "TimedOut";
    default: return "Uncategorized";
  }
}

constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";
// Rust's words on Windows for a path with a NUL.
constexpr const char* kNulInPathText = "strings passed to WinAPI cannot contain NULs";

}  // namespace io_error_win32_detail

IoError IoError::last_os_error() { return os(static_cast<int>(::GetLastError())); }

bool IoError::is_not_found() const {
  return kind_ == Kind::Os && (code_ == ERROR_FILE_NOT_FOUND || code_ == ERROR_PATH_NOT_FOUND);
}

std::string os_error_description(int code) {
  wchar_t buffer[2048];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
  if (length == 0)
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
           std::to_string(::GetLastError()) + ")";
  // Trailing white space (the table's line end) is left out.
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ' ||
                        buffer[length - 1] == L'\t'))
    --length;
  return utf8_lossy(win32::from_wide(buffer, length));
}

std::string IoError::display() const {
  if (kind_ == Kind::InvalidUtf8) return io_error_win32_detail::kInvalidUtf8Text;
  if (kind_ == Kind::NulInPath) return io_error_win32_detail::kNulInPathText;
  return os_error_description(code_) + " (os error " + std::to_string(code_) + ")";
}

std::string IoError::debug() const {
  if (kind_ == Kind::InvalidUtf8)
    return std::string("Error { kind: InvalidData, message: ") + debug_str(io_error_win32_detail::kInvalidUtf8Text) +
           " }";
  if (kind_ == Kind::NulInPath)
    return std::string("Error { kind: InvalidInput, message: ") + debug_str(io_error_win32_detail::kNulInPathText) +
           " }";
  return "Os { code: " + std::to_string(code_) + ", kind: " + io_error_win32_detail::error_kind_name(code_) +
         ", message: " + debug_str(os_error_description(code_)) + " }";
}

}  // namespace kelp
#endif  // _WIN32
