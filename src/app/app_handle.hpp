#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "shell/page_events.hpp"

namespace dusklane {

// What commands see of the running application: the program's version and
// the way to push events to the page. Cheap to copy; usable from any thread.
class AppHandle {
 public:
  AppHandle() = default;
  AppHandle(shell::PageEvents events, std::string version) : events_(std::move(events)), version_(std::move(version)) {}

  // Sends `event` with a payload given as JSON text.
  void emit(std::string_view event, std::string json_payload) const {
    events_.emit(std::string(event), std::move(json_payload));
  }
  const std::string& version() const { return version_; }

 private:
  shell::PageEvents events_;
  std::string version_;
};

}  // namespace dusklane
