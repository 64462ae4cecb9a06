#include "app/command_bridge.hpp"

#include <exception>
#include <memory>
#include <string>

#include "json/json.hpp"
#include "platform/runtime.hpp"

namespace dusklane {

namespace {

// No real library has a name, path or tag this long; refusing such text here
// keeps it out of the store and out of every later answer to the page. No
// name or path holds a NUL byte either: the system would cut it there.
constexpr std::size_t kMaxArgumentText = 64 * 1024;

std::optional<std::string> unusable_text(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::string: {
      const std::string& text = value.as_string();
      if (text.size() > kMaxArgumentText) {
        return "a text of " + std::to_string(text.size()) + " bytes is longer than the " +
               std::to_string(kMaxArgumentText) + " bytes allowed";
      }
      if (text.find('\0') != std::string::npos) return std::string("a text must not contain a NUL character");
      return std::nullopt;
    }
    case json::Value::Kind::array:
      for (const json::Value& item : value.as_array()) {
        if (auto found = unusable_text(item)) return found;
      }
      return std::nullopt;
    case json::Value::Kind::object:
      for (const auto& [key, member] : value.as_object()) {
        if (auto found = unusable_text(member)) return found;
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Reads an arguments object into `members`; on a fault, `fault_key` names the
// member whose value holds it (empty between members).
bool read_members(json::TextReader& reader, json::Value::Object& members, std::string& fault_key) {
  json::TextReader::Form form;
  if (!reader.begin_struct("a map", form)) return false;
  json::TextReader::MapAccess access(reader);
  bool ok = true;
  for (;;) {
    std::string_view key;
    bool has = false;
    if (!access.next_key(key, has)) {
      ok = false;
      break;
    }
    if (!has) break;
    json::Value value;
    std::string owned_key(key);
    if (!access.read_value<json::Codec<json::Value>>(value)) {
      fault_key = std::move(owned_key);
      ok = false;
      break;
    }
    members.emplace_back(std::move(owned_key), std::move(value));
  }
  return reader.end_struct(form, ok) && reader.finish();
}

}  // namespace

void read_page_arguments(CommandCall& call, std::string_view json_args) {
  const std::size_t start = json_args.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || json_args[start] != '{') {
    // Not an object: no argument is there to blame.
    auto parsed = json::parse(json_args);
    call.args = parsed ? std::move(*parsed) : json::Value();
    if (!parsed) {
      call.argument_faults.push_back({"", error_text(parsed.error())});
      call.arguments_cut_short = true;
    }
    return;
  }
  json::TextReader reader(json_args);
  json::Value::Object members;
  std::string fault_key;
  const bool read = read_members(reader, members, fault_key);
  for (const auto& [key, value] : members) {
    if (auto unusable = unusable_text(value)) call.argument_faults.push_back({key, std::move(*unusable), true});
  }
  if (!read) {
    call.argument_faults.push_back({std::move(fault_key), reader.fault().text()});
    call.arguments_cut_short = true;
  }
  call.args = json::Value(std::move(members));
}

std::vector<CommandSpec> on_lane(Lane lane, std::vector<CommandSpec> specs) {
  for (CommandSpec& spec : specs) spec.lane = lane;
  return specs;
}

CommandSpec keyed_by(std::string_view key_argument, CommandSpec spec) {
  spec.mode = RunMode::keyed;
  spec.key_argument = key_argument;
  return spec;
}

namespace {

// The call's value of its key argument; "" when it has none (the command
// then refuses the call itself).
std::string key_of(const CommandCall& call, std::string_view argument) {
  if (!call.args || call.args->kind() != json::Value::Kind::object) return {};
  const json::Value* value = call.args->find(argument);
  return value && value->kind() == json::Value::Kind::string ? value->as_string() : std::string();
}

}  // namespace

CommandQueues CommandQueues::standard() {
  CommandQueues queues;
  for (std::size_t lane = 0; lane < kLaneCount; ++lane) {
    queues.lanes[lane] = std::make_shared<runtime::Executor>("command lane " + std::to_string(lane), 1,
                                                             runtime::Executor::kKeepThreads);
  }
  // The process's pool outlives every bridge.
  queues.workers = std::shared_ptr<runtime::JobQueue>(&runtime::runtime().workers(), [](runtime::JobQueue*) {});
  return queues;
}

CommandBridge::CommandBridge(std::vector<CommandSpec> commands, const ManagedState& states, CommandQueues queues)
    : states_(states), queues_(std::move(queues)) {
  for (auto& command : commands) commands_.emplace(command.name, std::move(command));
  keyed_ = std::make_unique<KeyedOrder>(*queues_.workers);
}

bool CommandBridge::dispatch_command(CommandCall& call) const {
  const auto found = commands_.find(call.name);
  if (found == commands_.end()) return false;
  const CommandSpec* command = &found->second;
  std::string key = command->mode == RunMode::keyed ? key_of(call, command->key_argument) : std::string();
  // Shared with the job, so that a call whose job cannot be queued is still
  // answered here.
  auto taken = std::make_shared<CommandCall>(std::move(call));
  runtime::JobQueue::Job job = [this, command, taken](std::stop_token) {
    CommandAnswer answer;
    try {
      answer = command->run(CommandContext{*taken, states_});
    } catch (const std::exception& failure) {
      // A body that throws leaves any lock it held poisoned; the call still
      // gets an answer.
      answer = std::unexpected("Command " + taken->name + " failed: " + failure.what());
    }
    if (answer) {
      taken->reply.resolve(std::move(*answer));
    } else {
      taken->reply.reject(std::move(answer.error()));
    }
  };
  try {
    switch (command->mode) {
      case RunMode::sync: queues_.lanes[static_cast<std::size_t>(command->lane)]->post(std::move(job)); break;
      case RunMode::async: queues_.workers->post(std::move(job)); break;
      case RunMode::keyed: keyed_->post(std::move(key), std::move(job)); break;
    }
  } catch (const std::exception& refused) {  // no thread to be had, or no memory for the queue
    taken->reply.reject("Command " + taken->name + " could not be started: " + refused.what());
  }
  return true;
}

}  // namespace dusklane
