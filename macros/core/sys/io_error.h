// sys/io_error.h - I/O errors as values: an OS error code (errno on POSIX, a Win32 error code
// on Windows), invalid UTF-8 content or a path holding a NUL byte, with the display text that
// messages embed ("... (os error N)") and a debug form.
#ifndef KELP_SYS_IO_ERROR_H
#define KELP_SYS_IO_ERROR_H

#include <string>
#include <utility>

#include "base/result.h"

namespace kelp {

class IoError {
 public:
  enum class Kind { Os, InvalidUtf8, NulInPath };

  static IoError os(int code) { return IoError(Kind::Os, code); }
  // Takes the current errno (on Windows, GetLastError()).
  static IoError last_os_error();
  static IoError invalid_utf8() { return IoError(Kind::InvalidUtf8, 0); }
  // A path with a NUL byte, which the operating system would read as ending there.
  static IoError nul_in_path() { return IoError(Kind::NulInPath, 0); }

  [[nodiscard]] Kind kind() const { return kind_; }
  // The errno value (Win32 error code) for Kind::Os, 0 otherwise.
  [[nodiscard]] int code() const { return code_; }
  // The node does not exist (ENOENT; ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND).
  [[nodiscard]] bool is_not_found() const;

  // "No such file or directory (os error 2)", "stream did not contain valid UTF-8" or
  // "file name contained an unexpected NUL byte".
  [[nodiscard]] std::string display() const;
  // Rust's debug form of the same error, e.g.
  // Os { code: 2, kind: NotFound, message: "No such file or directory" }.
  [[nodiscard]] std::string debug() const;

  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoError(Kind kind, int code) : kind_(kind), code_(code) {}
  Kind kind_;
  int code_;
};

// The operating system's description of an errno value.
std::string os_error_description(int code);

// A value or an IoError.
template <class T>
using IoResult = Result<T, IoError>;

}  // namespace kelp

#endif
