/*
 * Carries JSON commands to the player over a Unix socket and picks the matching answers out of the
 * line stream. request tags a payload with a fresh id and writes it as one line, then read_answer
 * reads lines until one carries that id. Writing and reading each have their own deadline, so a
 * request can take about twice kRequestTimeoutMs. Lines come from the connection's LineReader,
 * whose buffer outlives single requests. A line that one caller reads is gone for the next, so
 * events passed over while waiting for an answer are not seen by wait_for_file_loaded.
 */
#include "mpv/ipc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace dusklane::mpv {
namespace {

using Clock = std::chrono::steady_clock;
using json::Value;

// Starts at 1 because an answer with id 0 has a meaning of its own in answer_kind.
std::atomic<std::uint64_t> g_next_request_id{1};

int remaining_ms(Clock::time_point deadline) {
  // Rounds up, so 0.3 ms left gives a wait of 1 ms. Rounding down would give 0 and make callers
  // spin through the last fraction of a millisecond.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` for at most `timeout_ms`; false on time-out.
// An interrupted wait counts as a wake-up: the caller simply tries again.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  // A hang-up or socket error also ends the wait with true; the send or recv that follows then
  // reports the cause.
  return ::poll(&entry, 1, timeout_ms) != 0;
}

Status write_all(int fd, std::string_view bytes) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  while (!bytes.empty()) {
    if (Clock::now() >= deadline) {
      return fail("mpv IPC response timed out while writing after 1500 ms", ErrorCause::timed_out);
    }
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end the process.
    // MSG_DONTWAIT leaves all waiting to wait_for, which keeps to the deadline.
    ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written > 0) {
      // A stream socket may take only part of the line, so the loop goes on with the rest.
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) return fail("mpv IPC connection closed while writing a request");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The result is not needed, as the loop checks the clock before it sends again.
      wait_for(fd, POLLOUT, remaining_ms(deadline));
      continue;
    }
    return fail(Error::os(errno, "write to mpv IPC socket").context("Unable to write mpv IPC request"));
  }
  return {};
}

// The answer to request `id`. An answer with request id 0 is the player
// telling that it could not read a request line at all: on a connection of
// our own that is the request just sent, so it fails now instead of after the
// deadline.
enum class AnswerTo { ours, unreadable_request, other };

AnswerTo answer_kind(const Value& value, std::uint64_t id) {
  const auto request_id = unsigned_member(value, "request_id");
  // A line without a usable request_id equals neither id nor 0, so events fall through to `other`,
  // as does a late answer to an earlier request.
  if (request_id == id) return AnswerTo::ours;
  if (request_id == 0u && text_member(value, "error") != nullptr) return AnswerTo::unreadable_request;
  return AnswerTo::other;
}

std::string_view trim_ascii(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n\f\v");
  // Text of nothing but whitespace has to return here, since substr throws on a start of npos.
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

Result<Value> read_answer(IpcConnection& connection, std::uint64_t id) {
  // Set once for the whole wait, so a steady flow of events cannot push the time-out back.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  std::string line;
  while (true) {
    switch (connection.reader().read_line(line, deadline)) {
      case LineReader::Outcome::timed_out:
        return fail("mpv IPC response timed out after 1500 ms", ErrorCause::timed_out);
      case LineReader::Outcome::error:
        return fail(Error::os(errno, "read from mpv IPC socket").context("Unable to read mpv IPC response"));
      case LineReader::Outcome::end_of_stream: return fail("mpv returned an empty IPC response");
      case LineReader::Outcome::line: break;
    }
    std::string_view text = trim_ascii(line);
    if (text.empty()) return fail("mpv returned an empty IPC response");
    auto value = json::parse(text);
    if (!value) return fail(std::move(value).error().context("Unable to decode mpv IPC response"));
    const AnswerTo kind = answer_kind(*value, id);
    if (kind == AnswerTo::other) continue;

    const std::string* error = text_member(*value, "error");
    if (error == nullptr) return fail("mpv IPC response did not include a command result");
    // Callers match on this text: detect_player_features compares it whole, and optional_property
    // searches it for "property unavailable". Rewording it changes what they do.
    if (kind == AnswerTo::unreadable_request || *error != "success") return fail("mpv IPC error: " + *error);
    const Value* data = value->find("data");
    return data == nullptr ? Value() : *data;
  }
}

// Subnormal floats become 0: the player's JSON parser refuses them as out of
// range.
void flush_subnormals(Value& value) {
  // Changes the value in place and descends into arrays and objects, since command arguments can
  // nest floats at any depth.
  switch (value.kind()) {
    case Value::Kind::floating:
      if (std::fpclassify(value.as_float().value) == FP_SUBNORMAL) value = Value(0.0);
      return;
    case Value::Kind::array:
      for (Value& item : value.as_array()) flush_subnormals(item);
      return;
    case Value::Kind::object:
      for (auto& member : value.as_object()) flush_subnormals(member.second);
      return;
    default: return;
  }
}

}  // namespace

LineReader::Outcome LineReader::read_line(std::string& line, Clock::time_point deadline) {
  while (true) {
    // The buffer comes before the clock, so a line that has already arrived is returned even when
    // the deadline has passed.
    if (take_buffered_line(line)) return Outcome::line;
    int timeout = remaining_ms(deadline);
    if (timeout == 0 && Clock::now() >= deadline) return Outcome::timed_out;
    if (auto outcome = fill(timeout); outcome != Outcome::line) return outcome;
  }
}

bool LineReader::take_buffered_line(std::string& line) {
  // With "ab\ncd" pending, "ab" is returned and "cd" stays. The next search finds no newline and
  // sets scanned_ to 2, so after "e\n" arrives only the new bytes are searched.
  auto newline = pending_.find('\n', scanned_);
  if (newline == std::string::npos) {
    scanned_ = pending_.size();
    return false;
  }
  line.assign(pending_, 0, newline);
  pending_.erase(0, newline + 1);
  // The erase has moved the remaining bytes to the front, so the old offset no longer fits them.
  scanned_ = 0;
  return true;
}

// Reads what is available; `line` here means "bytes arrived or try again".
LineReader::Outcome LineReader::fill(int timeout_ms) {
  if (!wait_for(fd_, POLLIN, timeout_ms)) return Outcome::timed_out;
  char buffer[8192];
  // Does not block, because wait_for also returns true after an interrupted poll, when there may
  // be nothing to read.
  ssize_t count = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (count > 0) {
    pending_.append(buffer, static_cast<std::size_t>(count));
    return Outcome::line;
  }
  if (count == 0) return Outcome::end_of_stream;
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return Outcome::line;
  // Nothing may touch errno between here and read_answer, which builds its error from it.
  return Outcome::error;
}

Result<IpcConnection> IpcConnection::connect(const std::filesystem::path& socket_path) {
  const std::string& path = socket_path.native();
  // Checked before the memcpy below, which would otherwise write past sun_path. At 107 bytes the
  // zeroed address still ends in a NUL.
  if (path.size() > kMaxSocketPathBytes) {
    return fail(Error::os(ENAMETOOLONG, "mpv IPC socket path " + path));
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail(Error::os(errno, "Unable to create a Unix socket"));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fail(Error::os(errno, "connect to " + path));
  return IpcConnection(std::move(fd));
}

std::uint64_t next_request_id() { return g_next_request_id.fetch_add(1); }

Result<Value> request(IpcConnection& connection, Value payload) {
  const std::uint64_t id = next_request_id();
  if (payload.kind() != Value::Kind::object) return fail("mpv IPC request payload must be a JSON object");
  // Has to come before the payload is turned into text, as that text is what the player parses.
  flush_subnormals(payload);
  payload.as_object().emplace_back("request_id", integer(id));

  // Splits the milliseconds into the two fields: 1500 becomes 1 s and 500000 µs.
  timeval timeout{kRequestTimeoutMs / 1000, (kRequestTimeoutMs % 1000) * 1000};
  if (::setsockopt(connection.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
    return fail(Error::os(errno, "setsockopt").context("Unable to configure mpv IPC write timeout"));
  }
  std::string line = json::to_json(payload);
  line.push_back('\n');
  TRY(write_all(connection.fd(), line));
  return read_answer(connection, id);
}

Result<Value> command(IpcConnection& connection, Value::Array command_args) {
  return request(connection, Value(Value::Object{{"command", Value(std::move(command_args))}}));
}

// The first "file-loaded" or "end-file" to arrive decides. Lines that do not parse or are not
// events are skipped, and a closed or failing connection is reported as timed_out too.
LoadOutcome wait_for_file_loaded(IpcConnection& connection) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  std::string line;
  while (connection.reader().read_line(line, deadline) == LineReader::Outcome::line) {
    auto value = json::parse(line);
    const std::string* event = value ? text_member(*value, "event") : nullptr;
    if (event == nullptr) continue;
    if (*event == "file-loaded") return LoadOutcome::loaded;
    if (*event == "end-file") return LoadOutcome::ended;
  }
  return LoadOutcome::timed_out;
}

Error property_parse_error(std::string_view name, std::string inner) {
  return Error(std::move(inner)).context("Unable to parse mpv property `" + std::string(name) + "`");
}

// The pointer leads into `object`, so it must not be used once that value is changed, moved or
// destroyed.
const std::string* text_member(const Value& object, std::string_view key) {
  const Value* member = object.find(key);
  return member != nullptr && member->kind() == Value::Kind::string ? &member->as_string() : nullptr;
}

std::optional<std::uint64_t> unsigned_member(const Value& object, std::string_view key) {
  const Value* member = object.find(key);
  if (member == nullptr || member->kind() != Value::Kind::unsigned_integer) return std::nullopt;
  return member->as_u64();
}

bool true_member(const Value& object, std::string_view key) {
  const Value* member = object.find(key);
  return member != nullptr && member->kind() == Value::Kind::boolean && member->as_bool();
}

bool is_recoverable_ipc_error(const Error& error) {
  if (error.cause() == ErrorCause::timed_out) return true;
  if (error.cause() != ErrorCause::os) return false;
  // ENOENT means the socket file is missing, ECONNREFUSED that nobody listens on it, and EPIPE or
  // ECONNRESET that the other end has gone. Codes not listed, such as ENAMETOOLONG, would only
  // come back after a restart.
  switch (error.os_error().value()) {
    case ENOENT:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case EPIPE:
    case EAGAIN:
    case ETIMEDOUT: return true;
    default: return false;
  }
}

}  // namespace dusklane::mpv
