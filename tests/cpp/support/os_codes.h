// The operating system's codes for the errors the tests expect: errno values on POSIX, Win32
// error codes on Windows.
#ifndef KELP_TESTS_SUPPORT_OS_CODES_H
#define KELP_TESTS_SUPPORT_OS_CODES_H

#ifndef _WIN32
#include <cerrno>
#endif

#include <string>

#include "sys/io_error.h"

namespace kelp::testing {

#ifdef _WIN32
inline constexpr int kNotFound = 2;        // ERROR_FILE_NOT_FOUND
inline constexpr int kPathNotFound = 3;    // ERROR_PATH_NOT_FOUND (a directory on the way is missing)
inline constexpr int kFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE
inline constexpr int kAccessDenied = 5;    // ERROR_ACCESS_DENIED, also what opening a directory to read gives
inline constexpr int kTimedOut = 1460;     // ERROR_TIMEOUT
#else
inline constexpr int kNotFound = ENOENT;
inline constexpr int kPathNotFound = ENOENT;
inline constexpr int kFileTooLarge = EFBIG;
inline constexpr int kAccessDenied = EACCES;
inline constexpr int kTimedOut = ETIMEDOUT;
#endif

// The display text of the error `code`, as messages embed it.
inline std::string os_text(int code) { return IoError::os(code).display(); }

}  // namespace kelp::testing

#endif
