/*
 * Renders a fault as text, leaving out the position while none is set.
 */
#include "json/fault.hpp"

namespace dusklane::json {

std::string Fault::text() const {
  if (!positioned) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace dusklane::json
