#pragma once

// An in-process stand-in for the player's IPC socket: it accepts
// connections on a Unix socket and answers every received line with what a
// test's handler returns (any bytes: well-formed answers, event lines,
// garbage, nothing at all).

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dusklane::fakes {

class FakeMpvSocket {
 public:
  // Gets one received line (without its newline); returns the bytes to send
  // back, possibly empty. `close` set to true ends that connection after
  // sending.
  using Handler = std::function<std::string(const std::string& line, bool& close)>;

  FakeMpvSocket(std::filesystem::path socket_path, Handler handler);
  ~FakeMpvSocket();
  FakeMpvSocket(const FakeMpvSocket&) = delete;
  FakeMpvSocket& operator=(const FakeMpvSocket&) = delete;

  // Sends bytes to every open connection (for unsolicited event lines).
  void broadcast(const std::string& bytes);
  // Every line received so far, in order.
  std::vector<std::string> received() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  void accept_loop();
  void serve(int fd);

  std::filesystem::path path_;
  Handler handler_;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// The answer line mpv gives for `request_id` (taken from `request_line`).
std::string success_answer(const std::string& request_line, const std::string& data_json = "");
std::string error_answer(const std::string& request_line, const std::string& error);

}  // namespace dusklane::fakes
