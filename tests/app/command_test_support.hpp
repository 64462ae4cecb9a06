#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "app/command_bridge.hpp"

namespace dusklane::testing {

// The answer a call received: the JSON result, or the error text.
struct Answer {
  bool ok = false;
  std::string text;
};

// A call in flight: dispatched, its answer still to come.
struct PendingCall {
  bool dispatched = false;
  std::future<Answer> answer;
};

// Sends `name` with `json_args` (none: a raw byte body) through `bridge`.
inline PendingCall send(const CommandBridge& bridge, std::string name, std::optional<std::string> json_args = "{}") {
  auto promise = std::make_shared<std::promise<Answer>>();
  PendingCall pending;
  pending.answer = promise->get_future();
  CommandCall call{std::move(name), std::nullopt, AppHandle({}, "9.8.7"),
                   shell::PageReply([promise](shell::PageAnswer answer) {
                     if (!answer.ok) return promise->set_value({false, std::move(answer.text)});
                     promise->set_value({true, shell::whole_text(std::move(answer))});
                   })};
  if (json_args) read_page_arguments(call, *json_args);
  pending.dispatched = bridge.dispatch_command(call);
  if (!pending.dispatched) call.reply = shell::PageReply([](shell::PageAnswer) {});
  return pending;
}

// Sends and waits for the answer; none when the bridge does not know `name`.
inline std::optional<Answer> call(const CommandBridge& bridge, std::string name,
                                  std::optional<std::string> json_args = "{}") {
  auto pending = send(bridge, std::move(name), std::move(json_args));
  if (!pending.dispatched) return std::nullopt;
  return pending.answer.get();
}

}  // namespace dusklane::testing
