#pragma once

#include <memory>
#include <string>

namespace dusklane::shell {

struct PageTarget;

// Pushes named events with a JSON payload to the page. Copyable and usable
// from any thread; delivery happens on the GTK main thread, and events sent
// while no page is shown are dropped.
class PageEvents {
 public:
  PageEvents() = default;
  explicit PageEvents(std::shared_ptr<PageTarget> target) : target_(std::move(target)) {}

  void emit(std::string event, std::string json_payload) const;

 private:
  std::shared_ptr<PageTarget> target_;
};

}  // namespace dusklane::shell
