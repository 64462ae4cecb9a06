#include "models/event_sink.hpp"

#include <utility>

namespace dusklane {

void emit_quietly(const EventSink& events, std::string_view name, std::string json_payload) {
  if (!events) return;
  try {
    events(name, std::move(json_payload));
  } catch (...) {
    // A report that cannot be delivered is dropped.
  }
}

}  // namespace dusklane
