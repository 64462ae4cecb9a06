#pragma once

// The player's JSON IPC: one connected Unix stream socket per operation, one
// JSON command per line out and one answer (among event lines) per line back.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "platform/error.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::mpv {

// The longest socket path a sockaddr_un can hold (108 bytes with the NUL).
inline constexpr std::size_t kMaxSocketPathBytes = 107;

// Every wait of one request phase, in milliseconds.
inline constexpr int kRequestTimeoutMs = 1500;

// Reads newline-terminated lines from a descriptor it does not own, through
// an 8 KiB buffer. Bytes after a returned line stay buffered for the next one.
class LineReader {
 public:
  enum class Outcome { line, timed_out, end_of_stream, error };

  explicit LineReader(int fd) : fd_(fd) {}

  // Waits until `deadline` for the next whole line (without its newline).
  // On `error`, errno holds the cause.
  Outcome read_line(std::string& line, std::chrono::steady_clock::time_point deadline);

 private:
  bool take_buffered_line(std::string& line);
  Outcome fill(int timeout_ms);

  int fd_;
  std::string pending_;
  // How much of `pending_` is known to hold no newline, so a long answer
  // arriving in many reads is scanned once.
  std::size_t scanned_ = 0;
};

// One connected stream socket to the player. Closed by the destructor.
class IpcConnection {
 public:
  // Fails with the system error (kept as the error's cause) when the socket
  // cannot be created or connected; a path too long for a socket address
  // fails with ENAMETOOLONG.
  static Result<IpcConnection> connect(const std::filesystem::path& socket_path);

  int fd() const { return fd_.get(); }
  LineReader& reader() { return reader_; }

  IpcConnection(IpcConnection&& other) noexcept : fd_(std::move(other.fd_)), reader_(std::move(other.reader_)) {}
  IpcConnection& operator=(IpcConnection&&) = delete;

 private:
  explicit IpcConnection(UniqueFd fd) : fd_(std::move(fd)), reader_(fd_.get()) {}
  UniqueFd fd_;
  // Lives with the connection so that bytes read past one answer are not
  // lost before the next request reads them.
  LineReader reader_;
};

// The process-wide request counter; the first request carries 1.
std::uint64_t next_request_id();

// Sends one command ({"command": [...]}) and waits for its answer; gives the
// answer's "data" (null when absent). Floats too small for the player's JSON
// parser (subnormals) are sent as 0.
Result<json::Value> request(IpcConnection& connection, json::Value payload);

// Shorthand for request(connection, {"command": command_args}).
Result<json::Value> command(IpcConnection& connection, json::Value::Array command_args);

// An integer command argument (json::Value takes integers only by name).
inline json::Value integer(std::uint64_t value) { return json::Value::from_u64(value); }

enum class LoadOutcome { loaded, ended, timed_out };

// Waits (bounded like a request) among the connection's event lines for the
// entry the player has just been told to play: "file-loaded" once it can be
// seeked, "end-file" when it ended before that. The player refuses a seek
// while an entry is still loading.
LoadOutcome wait_for_file_loaded(IpcConnection& connection);

// The error for a property value of the wrong shape.
Error property_parse_error(std::string_view name, std::string inner);

// Reads a property and converts its value to T; a value of another shape
// fails with "Unable to parse mpv property `name`" around the reader's text.
template <class T>
Result<T> read_property(IpcConnection& connection, std::string_view name) {
  auto data = TRY(command(connection, {"get_property", name}));
  auto value = json::from_value<T>(data);
  if (!value) return fail(property_parse_error(name, error_text(value.error())));
  return value;
}

// As read_property, but null and "property unavailable" give nothing.
template <class T>
Result<std::optional<T>> optional_property(IpcConnection& connection, std::string_view name) {
  auto data = command(connection, {"get_property", name});
  if (!data) {
    if (data.error().outermost().find("property unavailable") != std::string::npos) return std::optional<T>();
    return fail(std::move(data).error());
  }
  if (data->is_null()) return std::optional<T>();
  auto value = json::from_value<T>(*data);
  if (!value) return fail(property_parse_error(name, error_text(value.error())));
  return std::optional<T>(std::move(*value));
}

// Reads a property whose value must be a list.
inline Result<std::vector<json::Value>> list_property(IpcConnection& connection, std::string_view name) {
  return read_property<std::vector<json::Value>>(connection, name);
}
inline Result<std::optional<bool>> optional_bool_property(IpcConnection& connection, std::string_view name) {
  return optional_property<bool>(connection, name);
}
inline Result<std::optional<std::string>> optional_text_property(IpcConnection& connection, std::string_view name) {
  return optional_property<std::string>(connection, name);
}
inline Result<std::optional<double>> optional_number_property(IpcConnection& connection, std::string_view name) {
  return optional_property<double>(connection, name);
}

// Members of the player's answers and events, when present with the kind
// asked for: text, a non-negative integer, the boolean true.
const std::string* text_member(const json::Value& object, std::string_view key);
std::optional<std::uint64_t> unsigned_member(const json::Value& object, std::string_view key);
bool true_member(const json::Value& object, std::string_view key);

// True for failures worth a player restart during a load: a time-out, or an
// OS error of the kinds a dead or stale socket gives.
bool is_recoverable_ipc_error(const Error& error);

}  // namespace dusklane::mpv
