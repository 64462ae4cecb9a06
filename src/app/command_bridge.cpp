#include "app/command_bridge.hpp"

#include <exception>
#include <memory>

#include "platform/runtime.hpp"

namespace dusklane {

CommandBridge::CommandBridge(std::vector<CommandSpec> commands, const ManagedState& states)
    : states_(states) {
  for (auto& command : commands) commands_.emplace(command.name, std::move(command));
}

bool CommandBridge::dispatch_command(CommandCall& call) const {
  const auto found = commands_.find(call.name);
  if (found == commands_.end()) return false;
  const CommandSpec* command = &found->second;
  auto& executor = command->mode == RunMode::sync ? runtime::runtime().serial()
                                                  : runtime::runtime().workers();
  executor.post([this, command, call = std::move(call)](std::stop_token) mutable {
    CommandAnswer answer;
    try {
      answer = command->run(CommandContext{call, states_});
    } catch (const std::exception& failure) {
      // A body that throws leaves any lock it held poisoned; the call still
      // gets an answer.
      answer = std::unexpected("Command " + call.name + " failed: " + failure.what());
    }
    if (answer) {
      call.reply.resolve_json(std::move(*answer));
    } else {
      call.reply.reject(std::move(answer.error()));
    }
  });
  return true;
}

std::vector<std::string_view> CommandBridge::command_names() const {
  std::vector<std::string_view> names;
  names.reserve(commands_.size());
  for (const auto& [name, command] : commands_) names.push_back(name);
  return names;
}

}  // namespace dusklane
