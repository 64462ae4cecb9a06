#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/value.hpp"
#include "platform/error.hpp"
#include "platform/runtime.hpp"
#include "app/app_handle.hpp"
#include "app/keyed_order.hpp"
#include "app/managed_state.hpp"
#include "shell/page_reply.hpp"

namespace dusklane {

// A member of the page's arguments that cannot be used, and why.
struct ArgumentFault {
  std::string key;  // empty: the fault lies outside every member
  std::string text;
  // The value was read, but a text in it breaks the rules every argument
  // text follows (no NUL byte, no longer than any name or path).
  bool text_rule = false;
};

// One call of a named command by the page.
struct CommandCall {
  std::string name;                 // exactly as the page sent it
  std::optional<json::Value> args;  // none: the page sent a raw byte body
  AppHandle app;
  shell::PageReply reply;
  // Faults of the page's argument text, in document order.
  std::vector<ArgumentFault> argument_faults = {};
  // Reading stopped at the last fault: the text cannot be read as a whole.
  bool arguments_cut_short = false;
};

// Reads the page's argument text into `call`, member by member, so that a
// fault is put against the key whose value holds it.
void read_page_arguments(CommandCall& call, std::string_view json_args);

// A command's answer is its result as JSON text, or an error text.
using CommandAnswer = TextResult<shell::JsonAnswer>;

// "Synchronous" commands run one at a time, in arrival order, on their
// subsystem's lane; asynchronous ones run on the worker pool, any number at
// once. Keyed ones run on the worker pool too, one at a time and in arrival
// order among the calls that name the same value of their key argument (the
// edits of one track), beside the calls that name other values.
enum class RunMode { sync, async, keyed };

// The lanes run beside each other, so that a long folder scan or tag write
// never holds up the player, while each subsystem keeps its own order.
enum class Lane { app, library, player };
inline constexpr std::size_t kLaneCount = 3;

// What a command body is given: the call and the registered state.
struct CommandContext {
  const CommandCall& call;
  const ManagedState& states;
};

struct CommandSpec {
  std::string_view name;
  RunMode mode;
  std::function<CommandAnswer(const CommandContext&)> run;
  Lane lane = Lane::app;
  // For keyed commands: the argument whose value orders the calls.
  std::string_view key_argument = {};
};

// Puts every command of `specs` on `lane`.
std::vector<CommandSpec> on_lane(Lane lane, std::vector<CommandSpec> specs);

// Makes `spec` a keyed command ordered by the text argument `key_argument`.
CommandSpec keyed_by(std::string_view key_argument, CommandSpec spec);

// Where the bridge runs commands: a serial queue per lane, and the worker
// pool for asynchronous and keyed commands.
struct CommandQueues {
  std::array<std::shared_ptr<runtime::JobQueue>, kLaneCount> lanes;
  std::shared_ptr<runtime::JobQueue> workers;

  // One thread per lane, kept while the bridge lives, and the process's worker pool.
  static CommandQueues standard();
};

// Matches calls to commands by exact name and runs them on their executor;
// the answer goes back through the call's reply.
class CommandBridge {
 public:
  CommandBridge(std::vector<CommandSpec> commands, const ManagedState& states,
                CommandQueues queues = CommandQueues::standard());

  // False, leaving the call untouched, when no command has this name.
  // Otherwise takes the call over and returns true at once; the answer
  // follows from the command's executor.
  bool dispatch_command(CommandCall& call) const;

 private:
  std::unordered_map<std::string_view, CommandSpec> commands_;
  const ManagedState& states_;
  // Declared last: destroyed first, so queued commands finish while the
  // table is still there.
  CommandQueues queues_;
  std::unique_ptr<KeyedOrder> keyed_;
};

}  // namespace dusklane
