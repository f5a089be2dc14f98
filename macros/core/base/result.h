// base/result.h - failures as values: Error and Result<T>.
#ifndef KELP_BASE_RESULT_H
#define KELP_BASE_RESULT_H

#include <string>
#include <utility>
#include <new>

#include "base/span.h"

namespace kelp {

// A macro error (message with start and end span) or, when `plain`, a plain error: a message
// without span that is reported at the macro invocation.
struct Error {
  std::string message;
  SpanId start = kCallSite;
  SpanId end = kCallSite;
  bool plain = false;

  static Error at(SpanId span, std::string message) { return Error{std::move(message), span, span, false}; }
  static Error spanning(SpanId start, SpanId end, std::string message) {
    return Error{std::move(message), start, end, false};
  }
  static Error plain_error(std::string message) { return Error{std::move(message), kCallSite, kCallSite, true}; }
};

// Thrown at the few sites that must end the macro with a panic (a broken build environment);
// caught at the C ABI entry and reported as a proc-macro panic with this message.
struct Panic {
  std::string message;
};

// Reached only by a bug: the value of a failed result, or the error of a successful one.
[[noreturn]] void result_misuse();

// A value or one error (by default a macro or plain Error). A plain tagged union: cheap to compile and to move.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true) { new (&value_) T(std::move(value)); }
  Result(E error) : ok_(false) { new (&error_) E(std::move(error)); }
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) new (&value_) T(std::move(other.value_));
    else new (&error_) E(std::move(other.error_));
  }
  Result(const Result& other) : ok_(other.ok_) {
    if (ok_) new (&value_) T(other.value_);
    else new (&error_) E(other.error_);
  }
  Result& operator=(Result other) noexcept {
    destroy();
    ok_ = other.ok_;
    if (ok_) new (&value_) T(std::move(other.value_));
    else new (&error_) E(std::move(other.error_));
    return *this;
  }
  ~Result() { destroy(); }

  [[nodiscard]] bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  T& value() & { return ok_ ? value_ : (result_misuse(), value_); }
  const T& value() const& { return ok_ ? value_ : (result_misuse(), value_); }
  T&& value() && { return std::move(value()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  E& error() & { return ok_ ? (result_misuse(), error_) : error_; }
  const E& error() const& { return ok_ ? (result_misuse(), error_) : error_; }
  E&& error() && { return std::move(error()); }

 private:
  void destroy() {
    if (ok_) value_.~T();
    else error_.~E();
  }
  union {
    T value_;
    E error_;
  };
  bool ok_;
};

// Result of an operation that yields nothing on success.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace kelp

// Returns the error of `expr` (a Result) from the enclosing function, else binds its value.
#define KELP_TRY(var, expr)                          \
  auto var##_result_ = (expr);                       \
  if (!var##_result_.ok()) return std::move(var##_result_).error(); \
  auto var = std::move(var##_result_).value()

#define KELP_CHECK(expr)                                            \
  do {                                                              \
    auto kelp_status_ = (expr);                                     \
    if (!kelp_status_.ok()) return std::move(kelp_status_).error(); \
  } while (0)

#endif
