/*
 * Words the refusals for calls whose arguments or state cannot be used, and finds arguments by
 * key. The decoders ask argument_fault_text before find_argument, so a value that was read but
 * breaks a rule is refused before it is decoded.
 */
#include "app/command_args.hpp"

namespace dusklane::command_args {
namespace {

std::string prefix(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

}  // namespace

std::string missing_key_text(std::string_view command, std::string_view key) {
  return prefix(command, key) + "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return prefix(command, key) + "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

std::string invalid_value_text(std::string_view command, std::string_view key, std::string_view detail) {
  return prefix(command, key) + std::string(detail);
}

std::string missing_state_text(std::string_view command) {
  return "state not managed for field `state` on command `" + std::string(command) +
         "`. Register the application state during setup before this command is used.";
}

std::optional<std::string> argument_fault_text(const CommandCall& call, std::string_view key, bool own_text_rules) {
  for (const ArgumentFault& fault : call.argument_faults) {
    // A 70,000-byte text is over the 65,536 limit and carries a text_rule fault: it is refused
    // here, unless the command checks its own texts.
    if (fault.key == key && !(fault.text_rule && own_text_rules)) {
      return invalid_value_text(call.name, key, fault.text);
    }
  }
  // Text that cannot be read as a whole is refused whichever key is asked
  // for, naming the member that holds the fault.
  if (call.arguments_cut_short) {
    // Whoever sets arguments_cut_short must have added a fault first, as back() needs one. A fault
    // outside every member has an empty key and is put against the key asked for.
    const ArgumentFault& stop = call.argument_faults.back();
    return invalid_value_text(call.name, stop.key.empty() ? key : std::string_view(stop.key), stop.text);
  }
  return std::nullopt;
}

const json::Value* find_argument(const CommandCall& call, std::string_view key) {
  if (!call.args || call.args->kind() != json::Value::Kind::object) return nullptr;
  return call.args->find(key);
}

}  // namespace dusklane::command_args
