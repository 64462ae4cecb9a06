/*
 * Runs a small line-based server on a Unix socket with one acceptor thread and one thread per
 * connection. accept_loop hands each accepted descriptor to serve, which cuts the byte stream into
 * lines, records them and sends back what the handler returns. The open descriptors and the
 * received lines are shared under one mutex, which is free while the handler runs, so a handler
 * may itself call received or broadcast. The destructor depends on its order: stop accepting, wake
 * the connections, join their threads, then close the listening socket.
 */
#include "fakes/fake_mpv_socket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "json/json.hpp"

namespace dusklane::fakes {
namespace {

using json::Value;

// `answer` with the request id of `request_line` (when it has one), as a line.
std::string with_request_id(const std::string& request_line, Value::Object answer) {
  // A line that does not parse, or has no request_id, still gets an answer, just without an id.
  // The id is copied as the JSON value it was, so a number stays a number.
  auto request = json::parse(request_line);
  if (const Value* id = request ? request->find("request_id") : nullptr) answer.emplace_back("request_id", *id);
  return json::to_json(Value(std::move(answer))) + "\n";
}

}  // namespace

std::string success_answer(const std::string& request_line, const std::string& data_json) {
  Value::Object answer;
  if (!data_json.empty()) answer.emplace_back("data", MUST(json::parse(data_json)));
  answer.emplace_back("error", "success");
  return with_request_id(request_line, std::move(answer));
}

std::string error_answer(const std::string& request_line, const std::string& error) {
  return with_request_id(request_line, Value::Object{{"error", error}});
}

FakeMpvSocket::FakeMpvSocket(std::filesystem::path socket_path, Handler handler)
    : path_(std::move(socket_path)), handler_(std::move(handler)) {
  std::filesystem::remove(path_);
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and at most size minus one bytes are copied, so the path stays
  // null-terminated.
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listen_fd_, 16);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeMpvSocket::~FakeMpvSocket() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Once the acceptor has ended, nothing adds to threads_ any more, so the loop below can walk it
  // without the lock.
  acceptor_.join();
  {
    // The lock is released before the joins, because serve needs the same mutex to finish. The
    // descriptors are only shut down here; serve closes them.
    std::lock_guard lock(mutex_);
    for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& thread : threads_) thread.join();
  ::close(listen_fd_);
  std::filesystem::remove(path_);
}

void FakeMpvSocket::accept_loop() {
  while (!stopping_) {
    // The 50 ms timeout bounds how long a change of stopping_ can go unnoticed.
    pollfd entry{listen_fd_, POLLIN, 0};
    if (::poll(&entry, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // The descriptor is listed before its thread starts, so serve finds it when it removes it.
    clients_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeMpvSocket::serve(int fd) {
  std::string pending;
  char buffer[4096];
  bool close = false;
  while (!close && !stopping_) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 50) <= 0) continue;
    ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(count));
    // One read may hold several lines or part of one. After "a\nb" the line "a" is handled and "b"
    // waits in pending for the rest.
    for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
      std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      {
        // Recording comes before the handler, so a test that has seen the reply also finds the
        // line in received().
        std::lock_guard lock(mutex_);
        received_.push_back(line);
      }
      std::string reply = handler_(line, close);
      if (!reply.empty()) (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      // Lines still waiting in pending are dropped when the handler asks to close.
      if (close) break;
    }
  }
  // Removing and closing under one lock keeps broadcast and the destructor from using a descriptor
  // number that was already closed and perhaps reused.
  std::lock_guard lock(mutex_);
  std::erase(clients_, fd);
  ::close(fd);
}

void FakeMpvSocket::broadcast(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  for (int fd : clients_) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::vector<std::string> FakeMpvSocket::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

}  // namespace dusklane::fakes
