#pragma once

// Early-return helpers for the controller's step-by-step operations.

#include <expected>
#include <utility>

#include "mpv/ipc.hpp"

// Evaluates `expr` (a Status or Result) and returns its error on failure.
#define MPV_CHECK(expr)                                              \
  do {                                                               \
    if (auto check_result_ = (expr); !check_result_)                 \
      return std::unexpected(std::move(check_result_).error());      \
  } while (false)

namespace dusklane::mpv {

// A request whose answer data is not needed.
inline Status succeeded(Result<Json> answer) {
  if (!answer) return std::unexpected(std::move(answer.error()));
  return {};
}

}  // namespace dusklane::mpv
