/*
 * Builds errors for operating-system and HTTP failures, joins an error's messages into one text,
 * and prints failures to stderr. MUST ends in must_failed, which prints and then aborts, while
 * ignore_failure ends in report_ignored, which prints and returns.
 */
#include "platform/error.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dusklane {

Error Error::from_errno(int errnum, std::string message) {
  Error error(std::move(message), ErrorCause::os);
  // The generic category is the one std::make_error_code(std::errc) uses, so is_os can match the
  // stored code.
  error.os_error_ = std::error_code(errnum, std::generic_category());
  return error;
}

Error Error::os(int errnum, std::string_view what) {
  std::string message(what);
  message += ": ";
  message += std::generic_category().message(errnum);
  return from_errno(errnum, std::move(message));
}

Error Error::http(int status, std::string message) {
  Error error(std::move(message), ErrorCause::http_status);
  error.http_status_ = status;
  return error;
}

std::string Error::full_text() const {
  std::string text;
  // Messages are stored innermost first, so the walk runs backwards: "no such row" then "loading"
  // gives "loading: no such row".
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (!text.empty()) text += ": ";
    text += *it;
  }
  return text;
}

}  // namespace dusklane

namespace dusklane::detail {

void must_failed(const char* expr, const char* file, int line, const std::string& error) {
  std::fprintf(stderr, "%s:%d: MUST(%s) failed: %s\n", file, line, expr, error.c_str());
  std::abort();
}

void must_failed(const char* expr, const char* file, int line, const Error& error) {
  must_failed(expr, file, line, error.full_text());
}

void report_ignored(const Error& error, std::string_view reason) {
  std::fprintf(stderr, "Ignored (%.*s): %s\n", static_cast<int>(reason.size()), reason.data(),
               error.full_text().c_str());
}

}  // namespace dusklane::detail
