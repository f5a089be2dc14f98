// sys/io_error.cpp - texts of I/O errors (POSIX: errno values; win32/io_error.cpp on Windows).
#ifndef _WIN32
#include "sys/io_error.h"

#include <cerrno>
#include <cstring>

#include "unicode/debug_str.h"
#include "unicode/utf8.h"

namespace kelp {
namespace io_error_detail {

// strerror_r comes in two flavours (XSI returns int, GNU returns the text); accept both.
[[maybe_unused]] const char* strerror_text(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_text(const char* result, const char*) { return result; }

// The error kind Rust's standard library assigns to an errno value.
const char* error_kind_name(int code) {
  switch (code) {
    case E2BIG: return "ArgumentListTooLong";
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case EBUSY: return "ResourceBusy";
    case ECONNABORTED: return "ConnectionAborted";
    case ECONNREFUSED: return "ConnectionRefused";
    case ECONNRESET: return "ConnectionReset";
    case EDEADLK: return "Deadlock";
    case EDQUOT: return "FilesystemQuotaExceeded";
    case EEXIST: return "AlreadyExists";
    case EFBIG: return "FileTooLarge";
    case EHOSTUNREACH: return "HostUnreachable";
    case EINTR: return "Interrupted";
    case EINVAL: return "InvalidInput";
    case EISDIR: return "IsADirectory";
    case ELOOP: return "FilesystemLoop";
    case ENOENT: return "NotFound";
    case ENOMEM: return "OutOfMemory";
    case ENOSPC: return "StorageFull";
    case ENOSYS: return "Unsupported";
    case EMLINK: return "TooManyLinks";
    case ENAMETOOLONG: return "InvalidFilename";
    case ENETDOWN: return "NetworkDown";
    case ENETUNREACH: return "NetworkUnreachable";
    case ENOTCONN: return "NotConnected";
    case ENOTDIR: return "NotADirectory";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case EPIPE: return "BrokenPipe";
    case EROFS: return "ReadOnlyFilesystem";
    case ESPIPE: return "NotSeekable";
    case ESTALE: return "StaleNetworkFileHandle";
    case ETIMEDOUT: return "TimedOut";
    case ETXTBSY: return "ExecutableFileBusy";
    case EXDEV: return "CrossesDevices";
    case EINPROGRESS: return "InProgress";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EAGAIN: return "WouldBlock";
    default: return "Uncategorized";
  }
}

constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";
constexpr const char* kNulInPathText = "file name contained an unexpected NUL byte";

}  // namespace io_error_detail

IoError IoError::last_os_error() { return os(errno); }

bool IoError::is_not_found() const { return kind_ == Kind::Os && code_ == ENOENT; }

std::string os_error_description(int code) {
  char buffer[256] = {};
  const char* text = io_error_detail::strerror_text(strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(code);
  return utf8_lossy(text);
}

std::string IoError::display() const {
  if (kind_ == Kind::InvalidUtf8) return io_error_detail::kInvalidUtf8Text;
  if (kind_ == Kind::NulInPath) return io_error_detail::kNulInPathText;
  return os_error_description(code_) + " (os error " + std::to_string(code_) + ")";
}

std::string IoError::debug() const {
  if (kind_ == Kind::InvalidUtf8)
    return std::string("Error { kind: InvalidData, message: ") + debug_str(io_error_detail::kInvalidUtf8Text) + " }";
  if (kind_ == Kind::NulInPath)
    return std::string("Error { kind: InvalidInput, message: ") + debug_str(io_error_detail::kNulInPathText) + " }";
  return "Os { code: " + std::to_string(code_) + ", kind: " + io_error_detail::error_kind_name(code_) +
         ", message: " + debug_str(os_error_description(code_)) + " }";
}

}  // namespace kelp
#endif  // !_WIN32
