#pragma once

#include <cstddef>
#include <string>

namespace dusklane::json {

// The first reading fault of a document. A fault raised while checking a
// value's meaning (a missing member, a number out of range) has no position
// yet; the reader of the enclosing value gives it the position it has reached
// when the fault passes through, as the text reader does for syntax faults.
struct Fault {
  bool failed = false;
  bool positioned = false;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string message;

  // The message, followed by " at line L column C" when positioned.
  std::string text() const;
};

}  // namespace dusklane::json
