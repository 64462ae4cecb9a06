#include "mpv/ipc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace dusklane::mpv {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> g_next_request_id{1};

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` for at most `timeout_ms`; false on time-out.
// An interrupted wait counts as a wake-up: the caller simply tries again.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  return ::poll(&entry, 1, timeout_ms) != 0;
}

Status write_all(int fd, std::string_view bytes) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  while (!bytes.empty()) {
    if (Clock::now() >= deadline) {
      return fail("mpv IPC response timed out while writing after 1500 ms");
    }
    ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) return fail("mpv IPC connection closed while writing a request");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd, POLLOUT, remaining_ms(deadline));
      continue;
    }
    return fail(Error::os(errno, "write to mpv IPC socket").context("Unable to write mpv IPC request"));
  }
  return {};
}

bool matches_request(const Json& value, std::uint64_t id) {
  if (!value.is_object()) return false;
  auto found = value.find("request_id");
  return found != value.end() && found->is_number_unsigned() &&
         found->get<std::uint64_t>() == id;
}

std::string_view trim_ascii(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

Result<Json> read_answer(IpcConnection& connection, std::uint64_t id) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  std::string line;
  while (true) {
    switch (connection.reader().read_line(line, deadline)) {
      case LineReader::Outcome::timed_out:
        return fail("mpv IPC response timed out after 1500 ms");
      case LineReader::Outcome::error:
        return fail(Error::os(errno, "read from mpv IPC socket").context("Unable to read mpv IPC response"));
      case LineReader::Outcome::end_of_stream:
        return fail("mpv returned an empty IPC response");
      case LineReader::Outcome::line:
        break;
    }
    std::string_view text = trim_ascii(line);
    if (text.empty()) return fail("mpv returned an empty IPC response");
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
      return fail(Error("invalid JSON").context("Unable to decode mpv IPC response"));
    }
    if (!matches_request(value, id)) continue;

    auto error = value.find("error");
    if (error == value.end() || !error->is_string()) {
      return fail("mpv IPC response did not include a command result");
    }
    const auto& error_name = error->get_ref<const std::string&>();
    if (error_name != "success") return fail("mpv IPC error: " + error_name);
    auto data = value.find("data");
    return data == value.end() ? Json(nullptr) : *data;
  }
}

// The optional reads share one rule: null and "property unavailable" give
// nothing, a value of another type is a parse error.
template <class T, class Accepts>
Result<std::optional<T>> optional_property(IpcConnection& connection, std::string_view name,
                                           Accepts accepts, const char* expected) {
  auto data = command(connection, Json::array({"get_property", name}));
  if (!data) {
    if (data.error().outermost().find("property unavailable") != std::string::npos) {
      return std::optional<T>();
    }
    return std::unexpected(std::move(data.error()));
  }
  if (data->is_null()) return std::optional<T>();
  if (!accepts(*data)) {
    return std::unexpected(property_parse_error(
        name, std::string("invalid type: ") + data->type_name() + ", expected " + expected));
  }
  return std::optional<T>(data->template get<T>());
}

}  // namespace

LineReader::Outcome LineReader::read_line(std::string& line, Clock::time_point deadline) {
  while (true) {
    if (take_buffered_line(line)) return Outcome::line;
    int timeout = remaining_ms(deadline);
    if (timeout == 0 && Clock::now() >= deadline) return Outcome::timed_out;
    if (auto outcome = fill(timeout); outcome != Outcome::line) return outcome;
  }
}

bool LineReader::take_buffered_line(std::string& line) {
  auto newline = pending_.find('\n', scanned_);
  if (newline == std::string::npos) {
    scanned_ = pending_.size();
    return false;
  }
  line.assign(pending_, 0, newline);
  pending_.erase(0, newline + 1);
  scanned_ = 0;
  return true;
}

// Reads what is available; `line` here means "bytes arrived or try again".
LineReader::Outcome LineReader::fill(int timeout_ms) {
  if (!wait_for(fd_, POLLIN, timeout_ms)) return Outcome::timed_out;
  char buffer[8192];
  ssize_t count = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (count > 0) {
    pending_.append(buffer, static_cast<std::size_t>(count));
    return Outcome::line;
  }
  if (count == 0) return Outcome::end_of_stream;
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return Outcome::line;
  return Outcome::error;
}

Result<IpcConnection> IpcConnection::connect(const std::filesystem::path& socket_path) {
  const std::string& path = socket_path.native();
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

std::string compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::uint64_t next_request_id() { return g_next_request_id.fetch_add(1); }

Result<Json> request(IpcConnection& connection, Json payload) {
  const std::uint64_t id = next_request_id();
  if (!payload.is_object()) return fail("mpv IPC request payload must be a JSON object");
  payload["request_id"] = id;

  timeval timeout{kRequestTimeoutMs / 1000, (kRequestTimeoutMs % 1000) * 1000};
  if (::setsockopt(connection.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
    return fail(Error::os(errno, "setsockopt").context("Unable to configure mpv IPC write timeout"));
  }
  std::string line = compact(payload);
  line.push_back('\n');
  if (auto written = write_all(connection.fd(), line); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return read_answer(connection, id);
}

Result<Json> command(IpcConnection& connection, Json command_args) {
  Json payload = Json::object();
  payload["command"] = std::move(command_args);
  return request(connection, std::move(payload));
}

LoadOutcome wait_for_file_loaded(IpcConnection& connection) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  std::string line;
  while (connection.reader().read_line(line, deadline) == LineReader::Outcome::line) {
    Json value = Json::parse(line, nullptr, false);
    if (!value.is_object()) continue;
    if (value.value("event", "") == "file-loaded") return LoadOutcome::loaded;
    if (value.value("event", "") == "end-file") return LoadOutcome::ended;
  }
  return LoadOutcome::timed_out;
}

Error property_parse_error(std::string_view name, std::string inner) {
  return Error(std::move(inner))
      .context("Unable to parse mpv property `" + std::string(name) + "`");
}

Result<std::vector<Json>> list_property(IpcConnection& connection, std::string_view name) {
  auto data = command(connection, Json::array({"get_property", name}));
  if (!data) return std::unexpected(std::move(data.error()));
  if (!data->is_array()) {
    return std::unexpected(property_parse_error(
        name, std::string("invalid type: ") + data->type_name() + ", expected a sequence"));
  }
  return data->get<std::vector<Json>>();
}

Result<std::optional<bool>> optional_bool_property(IpcConnection& connection, std::string_view name) {
  return optional_property<bool>(
      connection, name, [](const Json& v) { return v.is_boolean(); }, "a boolean");
}

Result<std::optional<std::string>> optional_text_property(IpcConnection& connection,
                                                          std::string_view name) {
  return optional_property<std::string>(
      connection, name, [](const Json& v) { return v.is_string(); }, "a string");
}

Result<std::optional<double>> optional_number_property(IpcConnection& connection,
                                                       std::string_view name) {
  return optional_property<double>(
      connection, name, [](const Json& v) { return v.is_number(); }, "f64");
}

bool is_recoverable_ipc_error(const Error& error) {
  for (const auto& message : error.chain()) {
    if (message.find("mpv IPC response timed out") != std::string::npos) return true;
  }
  if (error.cause() != ErrorCause::os) return false;
  switch (error.os_error().value()) {
    case ENOENT:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case EPIPE:
    case EAGAIN:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

}  // namespace dusklane::mpv
