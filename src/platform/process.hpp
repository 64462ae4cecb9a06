#pragma once

// Child processes started from an argument vector (never through a shell).
// Every descriptor this program opens is close-on-exec, and the child starts
// with an empty signal mask, default signal dispositions and no descriptors
// beyond 0, 1 and 2.

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::process {

enum class Stdio {
  null,     // the null device
  inherit,  // this process's own descriptor
  pipe,     // a pipe to this process (see Child::take_stdin / collect)
};

struct Command {
  // argv[0] is the program: a path, or a bare name looked up on PATH.
  std::vector<std::string> argv;
  // Bytes written to the child's standard input by run()/collect(); when set,
  // stdin is a pipe whatever `stdin_mode` says.
  std::optional<std::string> stdin_bytes;
  Stdio stdin_mode = Stdio::null;
  Stdio stdout_mode = Stdio::pipe;
  Stdio stderr_mode = Stdio::pipe;
  std::optional<std::filesystem::path> working_dir;
  // Variables set (or replaced) in the child's copy of our environment.
  std::vector<std::pair<std::string, std::string>> env;
  // The kernel kills the child (SIGKILL) when this program ends in any way,
  // kill -9 included. It does so when the thread that started the child
  // ends, so only a thread that waits for the child should ask for it.
  bool ends_with_program = false;
};

struct ExitStatus {
  std::optional<int> code;    // set when the child exited
  std::optional<int> signal;  // set when a signal ended it
  bool success() const { return code == 0; }
};

struct Output {
  ExitStatus status;
  std::string stdout_bytes;  // empty unless stdout was piped
  std::string stderr_bytes;  // empty unless stderr was piped
};

// A started child. Destroying a Child that was neither waited for nor
// detached kills it (SIGKILL) and reaps it.
class Child {
 public:
  // Fails with the system error when the program cannot be started (for
  // example ENOENT for a missing program).
  static Result<Child> spawn(Command command);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }

  // The write end of a piped stdin, for a caller that feeds the child itself
  // (closing it signals end of input). Empty when stdin is not a pipe or was
  // already taken.
  UniqueFd take_stdin();

  // Feeds `stdin_bytes` (if any), reads piped stdout and stderr concurrently
  // to their ends, then waits for the child to exit. With `on_stdout`, piped
  // stdout is handed to it as it arrives instead of kept (for output too
  // large to hold).
  Result<Output> collect(const std::function<void(std::string_view)>& on_stdout = {});

  Result<ExitStatus> wait();
  // Nothing while the child still runs.
  Result<std::optional<ExitStatus>> try_wait();
  // Sends `signal`; a child already reaped is not signalled (no error).
  Status kill(int signal = SIGKILL);

  // Lets the child run on; a background thread reaps it when it exits.
  void detach();

 private:
  Child(pid_t pid, UniqueFd stdin_pipe, UniqueFd stdout_pipe, UniqueFd stderr_pipe,
        std::optional<std::string> stdin_bytes);
  void kill_and_reap();

  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<ExitStatus> status_;
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
  std::optional<std::string> stdin_bytes_;
};

// Writes all of `bytes` to a child's stdin pipe (see Child::take_stdin),
// waiting while the pipe is full. A child that closed its end gives an EPIPE
// error instead of a SIGPIPE for this process.
Status write_to_child(int fd, std::string_view bytes);

// Starts `command` and collects it (Child::spawn + Child::collect).
Result<Output> run(Command command);

}  // namespace dusklane::process
