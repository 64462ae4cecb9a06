#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/value.hpp"
#include "app/app_handle.hpp"
#include "app/managed_state.hpp"
#include "shell/page_reply.hpp"

namespace dusklane {

// One call of a named command by the page.
struct CommandCall {
  std::string name;                // exactly as the page sent it
  std::optional<json::Value> args;  // none: the page sent a raw byte body
  AppHandle app;
  shell::PageReply reply;
};

// A command's answer: its result as JSON text, or an error text.
using CommandAnswer = std::expected<std::string, std::string>;

// "Synchronous" commands run one at a time, in arrival order, on the serial
// executor; asynchronous ones run on the worker pool, any number at once.
enum class RunMode { sync, async };

// What a command body is given: the call and the registered state.
struct CommandContext {
  const CommandCall& call;
  const ManagedState& states;
};

struct CommandSpec {
  std::string_view name;
  RunMode mode;
  std::function<CommandAnswer(const CommandContext&)> run;
};

// Matches calls to commands by exact name and runs them on their executor;
// the answer goes back through the call's reply.
class CommandBridge {
 public:
  CommandBridge(std::vector<CommandSpec> commands, const ManagedState& states);

  // False, leaving the call untouched, when no command has this name.
  // Otherwise takes the call over and returns true at once; the answer
  // follows from the command's executor.
  bool dispatch_command(CommandCall& call) const;

  std::vector<std::string_view> command_names() const;

 private:
  std::unordered_map<std::string_view, CommandSpec> commands_;
  const ManagedState& states_;
};

}  // namespace dusklane
