// base/result.h - failures as values: Error and Result<T>.
#ifndef KELP_BASE_RESULT_H
#define KELP_BASE_RESULT_H

#include <string>
#include <utility>
#include <new>

#include "base/inline.h"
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
// Each Result<T> type is compiled unoptimised in every user's build, so the accessors are inlined
// even there (no function emitted per type) and values are moved with static_cast, which, unlike
// std::move, instantiates nothing.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  // By reference rather than by value: a return statement then moves its value or error once.
  Result(T&& value) : ok_(true) { new (&value_) T(static_cast<T&&>(value)); }
  Result(const T& value) : ok_(true) { new (&value_) T(value); }
  Result(E&& error) : ok_(false) { new (&error_) E(static_cast<E&&>(error)); }
  Result(const E& error) : ok_(false) { new (&error_) E(error); }
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) new (&value_) T(static_cast<T&&>(other.value_));
    else new (&error_) E(static_cast<E&&>(other.error_));
  }
  Result(const Result& other) : ok_(other.ok_) {
    if (ok_) new (&value_) T(other.value_);
    else new (&error_) E(other.error_);
  }
  Result& operator=(Result other) noexcept {
    destroy();
    ok_ = other.ok_;
    if (ok_) new (&value_) T(static_cast<T&&>(other.value_));
    else new (&error_) E(static_cast<E&&>(other.error_));
    return *this;
  }
  ~Result() { destroy(); }

  [[nodiscard]] KELP_INLINE bool ok() const { return ok_; }
  KELP_INLINE explicit operator bool() const { return ok_; }
  KELP_INLINE T& value() & { return ok_ ? value_ : (result_misuse(), value_); }
  KELP_INLINE const T& value() const& { return ok_ ? value_ : (result_misuse(), value_); }
  KELP_INLINE T&& value() && { return static_cast<T&&>(ok_ ? value_ : (result_misuse(), value_)); }
  KELP_INLINE T& operator*() & { return value(); }
  KELP_INLINE const T& operator*() const& { return value(); }
  KELP_INLINE T* operator->() { return &value(); }
  KELP_INLINE const T* operator->() const { return &value(); }
  KELP_INLINE E& error() & { return ok_ ? (result_misuse(), error_) : error_; }
  KELP_INLINE const E& error() const& { return ok_ ? (result_misuse(), error_) : error_; }
  KELP_INLINE E&& error() && { return static_cast<E&&>(ok_ ? (result_misuse(), error_) : error_); }

 private:
  KELP_INLINE void destroy() {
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

// Returns the error of `expr` (a Result) from the enclosing function, else binds its value: `var`
// names the value inside the result (kept alive by the same scope), so it is not moved again.
#define KELP_TRY(var, expr)                          \
  auto var##_result_ = (expr);                       \
  if (!var##_result_.ok()) return static_cast<decltype(var##_result_)&&>(var##_result_).error(); \
  auto&& var = static_cast<decltype(var##_result_)&&>(var##_result_).value()

#define KELP_CHECK(expr)                                            \
  do {                                                              \
    auto kelp_status_ = (expr);                                     \
    if (!kelp_status_.ok()) return static_cast<decltype(kelp_status_)&&>(kelp_status_).error(); \
  } while (0)

#endif
