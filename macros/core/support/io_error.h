// support/io_error.h - I/O errors as values: an OS error code or invalid UTF-8 content,
// with the display text that messages embed ("... (os error N)") and a debug form.
#ifndef KELP_SUPPORT_IO_ERROR_H
#define KELP_SUPPORT_IO_ERROR_H

#include <string>
#include <utility>
#include <variant>

namespace kelp {

class IoError {
 public:
  enum class Kind { Os, InvalidUtf8 };

  static IoError os(int code) { return IoError(Kind::Os, code); }
  // Takes the current errno.
  static IoError last_os_error();
  static IoError invalid_utf8() { return IoError(Kind::InvalidUtf8, 0); }

  [[nodiscard]] Kind kind() const { return kind_; }
  // The errno value for Kind::Os, 0 otherwise.
  [[nodiscard]] int code() const { return code_; }

  // "No such file or directory (os error 2)" or "stream did not contain valid UTF-8".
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
class [[nodiscard]] IoResult {
 public:
  IoResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  IoResult(IoError error) : v_(std::in_place_index<1>, error) {}

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  [[nodiscard]] const IoError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, IoError> v_;
};

}  // namespace kelp

#endif
