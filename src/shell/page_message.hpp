#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>

namespace dusklane::shell {

// Read access to the fields of one message object posted by the page shim.
// Only valid on the GTK main thread during the message's delivery.
class PageMessage {
 public:
  explicit PageMessage(JSCValue* value) : value_(value) {}

  std::optional<std::string> text(const char* field) const;
  double number(const char* field) const;  // NaN when missing
  bool flag(const char* field) const;      // false when missing

 private:
  JSCValue* value_;
};

}  // namespace dusklane::shell
