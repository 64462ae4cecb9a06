#include "app/command_args.hpp"

namespace dusklane::command_args {
namespace {

std::string prefix(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

}  // namespace

std::string missing_key_text(std::string_view command, std::string_view key) {
  return prefix(command, key) + "command " + std::string(command) + " missing required key " +
         std::string(key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return prefix(command, key) + "command " + std::string(command) + " expected a value for key " +
         std::string(key) + " but the IPC call used a bytes payload";
}

std::string invalid_value_text(std::string_view command, std::string_view key, std::string_view detail) {
  return prefix(command, key) + std::string(detail);
}

std::string missing_state_text(std::string_view command) {
  return "state not managed for field `state` on command `" + std::string(command) +
         "`. Register the application state during setup before this command is used.";
}

const json::Value* find_argument(const CommandCall& call, std::string_view key) {
  if (!call.args || call.args->kind() != json::Value::Kind::object) return nullptr;
  return call.args->find(key);
}

}  // namespace dusklane::command_args
