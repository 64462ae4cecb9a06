#pragma once

#include <concepts>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace dusklane {

// What kind of failure lies at the bottom of an error chain, for the few
// callers that must branch on it (a missing row, a missing file, ...).
enum class ErrorCause {
  other,
  no_rows,      // a query that had to return a row returned none
  os,           // an operating-system call failed; see os_error()
  http_status,  // a server answered with a failing status; see http_status()
  too_large,    // an answer was longer than the limit set for it
  unreachable,  // the peer could not be reached, or went away before the exchange ended
  timed_out,    // the peer did not answer within the time allowed
};

// An error value: the innermost message plus the context messages callers
// added on the way out. Only the outermost message reaches the user
// (error_text); the whole chain is for diagnostics.
class Error {
 public:
  explicit Error(std::string message, ErrorCause cause = ErrorCause::other)
      : messages_{std::move(message)}, cause_(cause) {}

  // An OS failure carrying errno; `message` should already describe it.
  static Error from_errno(int errnum, std::string message);
  // `what` followed by ": " and the system's description of `errnum`.
  static Error os(int errnum, std::string_view what);
  static Error http(int status, std::string message);

  // Adds an outer context message.
  Error& context(std::string message) & {
    messages_.push_back(std::move(message));
    return *this;
  }
  Error&& context(std::string message) && {
    messages_.push_back(std::move(message));
    return std::move(*this);
  }

  const std::string& outermost() const { return messages_.back(); }
  const std::string& root_message() const { return messages_.front(); }
  // Innermost first.
  const std::vector<std::string>& chain() const { return messages_; }
  // Every message, outermost first, joined by ": ".
  std::string full_text() const;

  ErrorCause cause() const { return cause_; }
  std::error_code os_error() const { return os_error_; }
  int http_status() const { return http_status_; }

  bool is_no_rows() const { return cause_ == ErrorCause::no_rows; }
  bool is_os(std::errc code) const { return cause_ == ErrorCause::os && os_error_ == std::make_error_code(code); }

 private:
  std::vector<std::string> messages_;
  ErrorCause cause_;
  std::error_code os_error_;
  int http_status_ = 0;
};

// The outcome of an operation that can fail: a value, or an error of type E.
// A distinct type rather than an alias so that it can be [[nodiscard]]: an
// ignored failure does not build.
template <class T, class E>
class [[nodiscard]] Fallible : public std::expected<T, E> {
  using Base = std::expected<T, E>;

 public:
  using Base::Base;
  Fallible() = default;
  Fallible(const Fallible&) = default;
  Fallible(Fallible&&) = default;
  // Without this, copying from a non-const lvalue would pick the base's
  // converting constructor (and for a bool value convert through operator bool).
  Fallible(Fallible& other) : Base(static_cast<const Base&>(other)) {}
  Fallible(Base base) : Base(std::move(base)) {}
  Fallible& operator=(const Fallible&) = default;
  Fallible& operator=(Fallible&&) = default;
  // Two outcomes compare as their values or errors, where errors compare;
  // the base's comparison with any other type would consider this one too
  // and recurse.
  friend bool operator==(const Fallible& a, const Fallible& b) requires std::equality_comparable<E> {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

template <class T>
using Result = Fallible<T, Error>;
using Status = Result<void>;

// A command's answer to the page: the value, or the error text it shows.
template <class T>
using TextResult = Fallible<T, std::string>;

inline std::unexpected<Error> fail(std::string message, ErrorCause cause = ErrorCause::other) {
  return std::unexpected(Error(std::move(message), cause));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

// The text a command answers with: the outermost message only.
inline std::string error_text(const Error& error) { return error.outermost(); }

// A result as a command answers it: a failure becomes its outermost text.
template <class T>
TextResult<T> as_text(Result<T> result) {
  if (!result) return std::unexpected(error_text(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// A result whose failure is only a text, as an error of no particular kind:
// for the few helpers that keep their failures as page texts.
template <class T>
Result<T> from_text(TextResult<T> result) {
  if (!result) return fail(std::move(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// Adds context to the error of a failed result, passing a success through.
template <class T>
Result<T> with_context(Result<T> result, std::string message) {
  if (!result) result.error().context(std::move(message));
  return result;
}

namespace detail {
void report_ignored(const Error& error, std::string_view reason);
}

// Passes over a failure for the reason given, with a line on stderr that
// names both: for work whose failure the user is not owed (a cache that is
// not written is fetched again).
template <class T>
void ignore_failure(const Result<T>& result, std::string_view reason) {
  if (!result) detail::report_ignored(result.error(), reason);
}

}  // namespace dusklane

// TRY(expr): evaluates a Result (or any std::expected) and returns its error
// from the enclosing function, which must return an expected with the same
// error type; otherwise the expression's value. MUST(expr) is for results
// that cannot fail unless the program itself is wrong: it aborts.
// Both use a GNU statement expression, which g++ and clang accept, and bind
// the result by reference: a named result is moved from, never copied.
// Each use names its result apart, so that one inside another's expression
// (a lambda's body, a nested TRY) shadows nothing.
#define TRY(expr) DUSKLANE_TRY_AS(DUSKLANE_JOIN(try_result_, __COUNTER__), expr)
#define MUST(expr) DUSKLANE_MUST_AS(DUSKLANE_JOIN(must_result_, __COUNTER__), #expr, expr)

#define DUSKLANE_JOIN(a, b) DUSKLANE_JOIN_(a, b)
#define DUSKLANE_JOIN_(a, b) a##b
#define DUSKLANE_TRY_AS(result, expr)                               \
  ({                                                                \
    auto&& result = (expr);                                         \
    if (!result) return std::unexpected(std::move(result).error()); \
    std::move(result).value();                                      \
  })
#define DUSKLANE_MUST_AS(result, text, expr)                                                \
  ({                                                                                        \
    auto&& result = (expr);                                                                 \
    if (!result) ::dusklane::detail::must_failed(text, __FILE__, __LINE__, result.error()); \
    std::move(result).value();                                                              \
  })

namespace dusklane::detail {
[[noreturn]] void must_failed(const char* expr, const char* file, int line, const Error& error);
[[noreturn]] void must_failed(const char* expr, const char* file, int line, const std::string& error);
}  // namespace dusklane::detail
