#pragma once

// Shared pieces of the HTTP tests: client kinds with their time-outs scaled
// down, a clock, and raw TCP peers for failures the fake server cannot stage.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/http/backend_clients.hpp"
#include "net/http/client.hpp"

namespace dusklane::net::http::testing_support {

// The kind's options with every time-out divided by `divisor`, so a test
// shows the kind's own bounds in a fraction of the time. A tenth still
// leaves a loaded machine (sanitizers, parallel tests) time to answer.
inline ClientOptions scaled(ClientKind kind, int divisor = 10) {
  ClientOptions options = client_options(kind);
  options.connect_timeout /= divisor;
  if (options.total_timeout) *options.total_timeout /= divisor;
  if (options.read_timeout) *options.read_timeout /= divisor;
  return options;
}

inline Client make_scaled_client(ClientKind kind, int divisor = 10) {
  auto client = Client::create(scaled(kind, divisor));
  if (!client) throw std::runtime_error(client.error().full_text());
  return std::move(*client);
}

class Stopwatch {
 public:
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

inline int bound_loopback_socket(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      (backlog >= 0 && ::listen(fd, backlog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot open a loopback socket");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A port on which nothing listens.
inline int closed_port() {
  int port = 0;
  ::close(bound_loopback_socket(-1, port));
  return port;
}

// A listener whose accept queue is full, so a new connection is never set up.
class UnansweredListener {
 public:
  UnansweredListener() {
    listener_ = bound_loopback_socket(0, port_);
    for (int i = 0; i < 2; ++i) {
      const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(filler);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the handshakes settle
  }
  ~UnansweredListener() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// Reads from `peer` until the request head has ended (or the peer is gone).
inline void read_request_head(int peer) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::read(peer, buffer, sizeof buffer);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
}

// Accepts each connection, reads the request head and resets the connection.
class ResettingListener {
 public:
  ResettingListener() : listener_(bound_loopback_socket(8, port_)) {
    thread_ = std::thread([this] {
      for (;;) {
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;  // shut down
        read_request_head(peer);
        const linger reset{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(peer);
      }
    });
  }
  ~ResettingListener() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int port_ = 0;
  int listener_;
  std::thread thread_;
};

}  // namespace dusklane::net::http::testing_support
