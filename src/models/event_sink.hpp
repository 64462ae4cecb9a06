#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dusklane {

// Sends one event to the page: its name and its payload as JSON text.
using EventSink = std::function<void(std::string_view event, std::string json_payload)>;

// Sends one event, if there is a sink; one that cannot be delivered is
// dropped: a report never stops the work it reports on.
void emit_quietly(const EventSink& events, std::string_view name, std::string json_payload);

}  // namespace dusklane
