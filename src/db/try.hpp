#pragma once

// Early-return helpers for Result/Status values inside the store.

#include <expected>
#include <utility>

// Evaluates `expr` (a Result<T>); on failure returns its error from the
// enclosing function, otherwise declares `var` holding the value.
#define DL_TRY(var, expr)                                                  \
  auto var##_result_ = (expr);                                             \
  if (!var##_result_) return std::unexpected(std::move(var##_result_).error()); \
  auto var = std::move(*var##_result_)

// Evaluates `expr` (a Status or Result) and returns its error on failure.
#define DL_CHECK(expr)                                                     \
  do {                                                                     \
    if (auto check_result_ = (expr); !check_result_)                       \
      return std::unexpected(std::move(check_result_).error());            \
  } while (false)
