// support/result.h - failures as values: Error and Result<T>.
#ifndef KELP_SUPPORT_RESULT_H
#define KELP_SUPPORT_RESULT_H

#include <string>
#include <utility>
#include <variant>

#include "host/token.h"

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

// A value or one error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  Error& error() & { return std::get<1>(v_); }
  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// Result of an operation that yields nothing on success.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

// Thrown at the few sites that must end the macro with a panic (a broken build environment);
// caught at the C ABI entry and reported as a proc-macro panic with this message.
struct Panic {
  std::string message;
};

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
