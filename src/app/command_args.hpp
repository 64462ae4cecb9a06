#pragma once

// Declarative command definitions: a command is its name, its run mode, its
// function and the list of what the function takes, in order:
//
//   command("open_external_url", RunMode::sync, open_external_url, arg::text("url"))
//
// Arguments are decoded one at a time in that order; the first one that
// fails answers the call with its text and the function does not run. The
// function's result (a value, an optional, or std::expected of either with
// an error text) becomes the JSON answer.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "app/command_bridge.hpp"
#include "app/library_answers.hpp"

namespace dusklane {

namespace command_args {

// The texts a refused call is answered with.
std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);
std::string invalid_value_text(std::string_view command, std::string_view key, std::string_view detail);
std::string missing_state_text(std::string_view command);

// The argument `key` of the call: nullptr when missing (also when the
// arguments are not an object).
const json::Value* find_argument(const CommandCall& call, std::string_view key);

// Why argument `key` cannot be decoded from the page's text, as the call's
// answer; none when it can. `own_text_rules`: the command checks the texts
// in this argument itself, with its own words.
std::optional<std::string> argument_fault_text(const CommandCall& call, std::string_view key, bool own_text_rules);

template <class T>
struct Required {
  std::string_view key;
  bool own_text_rules = false;
};
template <class T>
struct Optional {
  std::string_view key;
  bool own_text_rules = false;
};
struct App {};
struct State {};

template <class T>
TextResult<T> decode(const CommandContext& context, const Required<T>& arg) {
  const auto& call = context.call;
  if (!call.args) return std::unexpected(bytes_payload_text(call.name, arg.key));
  if (auto fault = argument_fault_text(call, arg.key, arg.own_text_rules)) return std::unexpected(std::move(*fault));
  const json::Value* value = find_argument(call, arg.key);
  if (!value) return std::unexpected(missing_key_text(call.name, arg.key));
  auto decoded = json::from_value<T>(*value);
  if (!decoded) return std::unexpected(invalid_value_text(call.name, arg.key, error_text(decoded.error())));
  return std::move(*decoded);
}

template <class T>
TextResult<std::optional<T>> decode(const CommandContext& context, const Optional<T>& arg) {
  const auto& call = context.call;
  if (!call.args) return std::unexpected(bytes_payload_text(call.name, arg.key));
  if (auto fault = argument_fault_text(call, arg.key, arg.own_text_rules)) return std::unexpected(std::move(*fault));
  const json::Value* value = find_argument(call, arg.key);
  if (!value || value->is_null()) return std::optional<T>();
  auto decoded = json::from_value<T>(*value);
  if (!decoded) return std::unexpected(invalid_value_text(call.name, arg.key, error_text(decoded.error())));
  return std::optional<T>(std::move(*decoded));
}

inline TextResult<AppHandle> decode(const CommandContext& context, App) { return context.call.app; }

inline TextResult<std::shared_ptr<AppState>> decode(const CommandContext& context, State) {
  auto state = context.states.get();
  if (!state) return std::unexpected(missing_state_text(context.call.name));
  return state;
}

// Decoded values as the function takes them: AppState by reference.
template <class T>
T&& pass(T& value) {
  return std::move(value);
}
inline AppState& pass(std::shared_ptr<AppState>& state) { return *state; }

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};
template <class T, class E>
struct IsExpected<Fallible<T, E>> : std::true_type {};

// A command's value as the page is answered with it.
template <class T>
shell::JsonAnswer answer_of(T&& value) {
  using Plain = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<Plain, BootstrapPayload> || std::is_same_v<Plain, AppBootstrapState>) {
    return library_answer(std::forward<T>(value));
  } else {
    return json::to_json(value);
  }
}

template <class R>
TextResult<shell::JsonAnswer> to_answer(R&& result) {
  using Plain = std::remove_cvref_t<R>;
  if constexpr (IsExpected<Plain>::value) {
    if (!result) {
      if constexpr (std::is_same_v<typename Plain::error_type, Error>) {
        return std::unexpected(error_text(result.error()));
      } else {
        return std::unexpected(std::move(result.error()));
      }
    }
    if constexpr (std::is_void_v<typename Plain::value_type>) {
      return shell::JsonAnswer("null");
    } else {
      return answer_of(std::move(*result));
    }
  } else {
    return answer_of(std::forward<R>(result));
  }
}

template <class F, class Done>
TextResult<shell::JsonAnswer> decode_and_call(const CommandContext&, const F& function, Done& done) {
  return std::apply([&](auto&... values) { return to_answer(function(pass(values)...)); }, done);
}

template <class F, class Done, class Arg, class... Rest>
TextResult<shell::JsonAnswer> decode_and_call(const CommandContext& context, const F& function, Done& done,
                                              const Arg& arg, const Rest&... rest) {
  auto more = std::tuple_cat(std::move(done), std::make_tuple(TRY(decode(context, arg))));
  return decode_and_call(context, function, more, rest...);
}

}  // namespace command_args

// Argument kinds, by their camelCase key.
namespace arg {
inline command_args::Required<std::string> text(std::string_view key) { return {key}; }
inline command_args::Optional<std::string> optional_text(std::string_view key) { return {key}; }
inline command_args::Required<std::vector<std::string>> text_list(std::string_view key) { return {key}; }
inline command_args::Required<bool> boolean(std::string_view key) { return {key}; }
inline command_args::Required<double> number(std::string_view key) { return {key}; }
inline command_args::Required<std::uint64_t> unsigned_integer(std::string_view key) { return {key}; }
inline command_args::Optional<std::uint64_t> optional_unsigned_integer(std::string_view key) { return {key}; }
inline command_args::Required<std::int64_t> signed_integer(std::string_view key) { return {key}; }
inline command_args::Optional<std::int64_t> optional_signed_integer(std::string_view key) { return {key}; }
// Enumerations and records: one kind each, named by their type.
template <class T>
command_args::Required<T> value_of(std::string_view key) {
  return {key};
}
template <class T>
command_args::Optional<T> optional_value_of(std::string_view key) {
  return {key};
}
// A record whose command refuses unfit texts in it with its own words.
template <class T>
command_args::Required<T> value_checking_own_texts(std::string_view key) {
  return {key, true};
}
// The application handle (always first) and the shared state (always last).
inline constexpr command_args::App app{};
inline constexpr command_args::State state{};
}  // namespace arg

template <class F, class... Args>
CommandSpec command(std::string_view name, RunMode mode, F function, Args... args) {
  return {name, mode, [function, args...](const CommandContext& context) -> TextResult<shell::JsonAnswer> {
            std::tuple<> none;
            return command_args::decode_and_call(context, function, none, args...);
          }};
}

}  // namespace dusklane
