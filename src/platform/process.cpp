#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

extern char** environ;

namespace dusklane::process {
namespace {

// RAII over the posix_spawn helper objects (file actions, attributes).
template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
 public:
  SpawnObject() { Init(&object_); }
  ~SpawnObject() { Destroy(&object_); }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  T* get() { return &object_; }

 private:
  T object_;
};

using SpawnActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                 posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(Error::os(errno, "Unable to create a pipe"));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Connects descriptor `target` (0, 1 or 2) of the child as `mode` asks. For a
// pipe, the child's end is dup2'ed into place and our end is returned.
Result<UniqueFd> connect_stdio(SpawnActions& actions, int target, Stdio mode,
                               std::vector<UniqueFd>& child_ends) {
  switch (mode) {
    case Stdio::inherit:
      return UniqueFd();
    case Stdio::null: {
      int flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
      posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", flags, 0);
      return UniqueFd();
    }
    case Stdio::pipe: {
      auto pipe = TRY(make_pipe());
      bool child_reads = target == STDIN_FILENO;
      UniqueFd& child_end = child_reads ? pipe.read_end : pipe.write_end;
      posix_spawn_file_actions_adddup2(actions.get(), child_end.get(), target);
      child_ends.push_back(std::move(child_end));
      return std::move(child_reads ? pipe.write_end : pipe.read_end);
    }
  }
  return UniqueFd();
}

// Our environment with `overrides` set.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : overrides) {
      if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
        replaced = true;
      }
    }
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> pointer_array(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

ExitStatus decode_wait_status(int status) {
  ExitStatus exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

// Writes what the pipe takes now without letting a closed reader raise
// SIGPIPE in this process: the signal is blocked for the call and a pending
// one is consumed. Returns bytes written, or -1 with errno (EPIPE when the
// child stopped reading).
ssize_t write_without_sigpipe(int fd, std::string_view bytes) {
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  bool already_pending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  ssize_t written = ::write(fd, bytes.data(), bytes.size());
  int saved_errno = errno;
  if (written < 0 && saved_errno == EPIPE && !already_pending) {
    timespec no_wait{};
    sigtimedwait(&pipe_only, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved_errno;
  return written;
}

}  // namespace

Result<Child> Child::spawn(Command command) {
  if (command.argv.empty()) return fail("No program to start");
  const std::string& program = command.argv.front();

  SpawnActions actions;
  std::vector<UniqueFd> child_ends;  // closed in this process once spawned
  Stdio stdin_mode = command.stdin_bytes ? Stdio::pipe : command.stdin_mode;
  auto stdin_pipe = TRY(connect_stdio(actions, STDIN_FILENO, stdin_mode, child_ends));
  auto stdout_pipe = TRY(connect_stdio(actions, STDOUT_FILENO, command.stdout_mode, child_ends));
  auto stderr_pipe = TRY(connect_stdio(actions, STDERR_FILENO, command.stderr_mode, child_ends));
  // Our descriptors are close-on-exec already; this also covers descriptors
  // opened by libraries that forgot to ask for it.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  if (command.working_dir) {
    posix_spawn_file_actions_addchdir_np(actions.get(), command.working_dir->c_str());
  }

  // Threads of this program may block signals; the child must not inherit
  // that mask, nor any handler or ignored disposition (SIGPIPE).
  SpawnAttributes attributes;
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setsigmask(attributes.get(), &empty);
  posix_spawnattr_setsigdefault(attributes.get(), &all);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> arguments = command.argv;
  std::vector<char*> argv = pointer_array(arguments);
  std::vector<std::string> environment = child_environment(command.env);
  std::vector<char*> envp = pointer_array(environment);

  pid_t pid = -1;
  int error = posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                           envp.data());
  if (error != 0) return fail(Error::os(error, "Unable to start " + program));
  return Child(pid, std::move(stdin_pipe), std::move(stdout_pipe), std::move(stderr_pipe),
               std::move(command.stdin_bytes));
}

Child::Child(pid_t pid, UniqueFd stdin_pipe, UniqueFd stdout_pipe, UniqueFd stderr_pipe,
             std::optional<std::string> stdin_bytes)
    : pid_(pid),
      stdin_(std::move(stdin_pipe)),
      stdout_(std::move(stdout_pipe)),
      stderr_(std::move(stderr_pipe)),
      stdin_bytes_(std::move(stdin_bytes)) {}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      status_(other.status_),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      stdin_bytes_(std::move(other.stdin_bytes_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill_and_reap();
    pid_ = std::exchange(other.pid_, -1);
    reaped_ = other.reaped_;
    status_ = other.status_;
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
    stdin_bytes_ = std::move(other.stdin_bytes_);
  }
  return *this;
}

Child::~Child() { kill_and_reap(); }

void Child::kill_and_reap() {
  if (pid_ <= 0 || reaped_) return;
  stdin_.reset();
  stdout_.reset();
  stderr_.reset();
  (void)kill(SIGKILL);
  (void)wait();
}

UniqueFd Child::take_stdin() {
  stdin_bytes_.reset();
  return std::move(stdin_);
}

Result<Output> Child::collect(const std::function<void(std::string_view)>& on_stdout) {
  Output output;
  std::string_view pending_input = stdin_bytes_ ? std::string_view(*stdin_bytes_) : "";
  if (stdin_ && pending_input.empty()) stdin_.reset();  // end of input at once
  if (stdin_) fcntl(stdin_.get(), F_SETFL, fcntl(stdin_.get(), F_GETFL) | O_NONBLOCK);

  struct Stream {
    UniqueFd* fd;
    std::string* sink;
  };
  Stream readers[] = {{&stdout_, &output.stdout_bytes}, {&stderr_, &output.stderr_bytes}};
  char buffer[65536];
  while (stdin_ || stdout_ || stderr_) {
    pollfd fds[3];
    nfds_t count = 0;
    if (stdin_) fds[count++] = {stdin_.get(), POLLOUT, 0};
    for (Stream& stream : readers) {
      if (*stream.fd) fds[count++] = {stream.fd->get(), POLLIN, 0};
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(Error::os(errno, "Unable to wait for the output of a child process"));
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (stdin_ && fds[i].fd == stdin_.get()) {
        ssize_t written = write_without_sigpipe(stdin_.get(), pending_input);
        if (written > 0) pending_input.remove_prefix(static_cast<std::size_t>(written));
        // A child that stops reading early simply does not get the rest.
        if (pending_input.empty() || (written < 0 && errno != EAGAIN && errno != EINTR)) {
          stdin_.reset();
        }
        continue;
      }
      for (Stream& stream : readers) {
        if (!*stream.fd || fds[i].fd != stream.fd->get()) continue;
        ssize_t got = ::read(stream.fd->get(), buffer, sizeof buffer);
        if (got > 0 && on_stdout && stream.fd == &stdout_) {
          on_stdout(std::string_view(buffer, static_cast<std::size_t>(got)));
        } else if (got > 0) {
          stream.sink->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          stream.fd->reset();
        }
      }
    }
  }
  stdin_bytes_.reset();
  output.status = TRY(wait());
  return output;
}

Result<ExitStatus> Child::wait() {
  if (status_) return *status_;
  if (pid_ <= 0 || reaped_) return fail("The child process was already reaped");
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return fail(Error::os(errno, "Unable to wait for a child process"));
  }
  reaped_ = true;
  status_ = decode_wait_status(status);
  return *status_;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0 || reaped_) return fail("The child process was already reaped");
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return fail(Error::os(errno, "Unable to check a child process"));
  if (result == 0) return std::optional<ExitStatus>();
  reaped_ = true;
  status_ = decode_wait_status(status);
  return status_;
}

Status Child::kill(int signal) {
  // Once reaped, the id may belong to another process: never signal it.
  if (pid_ <= 0 || reaped_) return {};
  if (::kill(pid_, signal) != 0 && errno != ESRCH) {
    return fail(Error::os(errno, "Unable to signal a child process"));
  }
  return {};
}

void Child::detach() {
  if (pid_ <= 0 || reaped_) return;
  stdin_.reset();
  stdout_.reset();
  stderr_.reset();
  std::thread([pid = pid_] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  reaped_ = true;
}

Status write_to_child(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write_without_sigpipe(fd, bytes);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd writable{fd, POLLOUT, 0};
      ::poll(&writable, 1, -1);
    } else if (written < 0 && errno != EINTR) {
      return fail(Error::os(errno, "Unable to write to a child process"));
    }
  }
  return {};
}

Result<Output> run(Command command) {
  auto child = TRY(Child::spawn(std::move(command)));
  return child.collect();
}

}  // namespace dusklane::process
