#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <expected>
#include <thread>

extern char** environ;

namespace dusklane::process {
namespace {

// The size of the pipe of output handed on as it arrives (the most an
// unprivileged process may ask for by default).
constexpr std::size_t kStreamedPipeBytes = 1 << 20;

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(Error::os(errno, "Unable to create a pipe"));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// What the child puts at descriptors 0, 1 and 2 (-1: leave ours).
struct ChildStdio {
  int fds[3] = {-1, -1, -1};
  std::vector<UniqueFd> owned;  // closed in this process once the child started
};

// Prepares descriptor `target` (0, 1 or 2) of the child as `mode` asks. For a
// pipe, our end is returned.
Result<UniqueFd> connect_stdio(ChildStdio& stdio, int target, Stdio mode) {
  switch (mode) {
    case Stdio::inherit: return UniqueFd();
    case Stdio::null: {
      UniqueFd null_device(::open("/dev/null", (target == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
      if (!null_device) return fail(Error::os(errno, "Unable to open /dev/null"));
      stdio.fds[target] = null_device.get();
      stdio.owned.push_back(std::move(null_device));
      return UniqueFd();
    }
    case Stdio::pipe: {
      auto pipe = TRY(make_pipe());
      bool child_reads = target == STDIN_FILENO;
      UniqueFd& child_end = child_reads ? pipe.read_end : pipe.write_end;
      stdio.fds[target] = child_end.get();
      stdio.owned.push_back(std::move(child_end));
      return std::move(child_reads ? pipe.write_end : pipe.read_end);
    }
  }
  return UniqueFd();
}

// The program file for `name`: itself when it holds a "/", else the first
// executable file of that name in a PATH folder, as execvp looks.
Result<std::string> program_file(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view folders = path && *path ? path : "/bin:/usr/bin";
  int why = ENOENT;
  while (true) {
    const std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      why = EACCES;
    }
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return fail(Error::os(why, "Unable to start " + name));
}

// Everything the child needs, made before it exists: between vfork and exec
// it may only make system calls.
struct ChildPlan {
  const char* program;
  char** argv;
  char** envp;
  const char* working_dir;  // null: ours
  const int* stdio;
  bool ends_with_program;
  pid_t parent;
};

// Our environment with `overrides` set.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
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

// Tells the parent why the child could not start and ends it.
[[noreturn]] void give_up(int report_fd) {
  const int why = errno;
  while (::write(report_fd, &why, sizeof why) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Runs in the child, on our memory when vfork shares it, while the starting
// thread waits with every signal blocked. Only system calls from here on.
[[noreturn, gnu::no_sanitize_address]] void become_child(const ChildPlan& plan, int report_fd) {
  for (int target = 0; target < 3; ++target) {
    const int fd = plan.stdio[target];
    if (fd < 0) continue;
    // dup2 onto itself would keep close-on-exec.
    if ((fd == target ? ::fcntl(fd, F_SETFD, 0) : ::dup2(fd, target)) < 0) give_up(report_fd);
  }
  // Our descriptors are close-on-exec already; this also covers descriptors
  // opened by libraries that forgot to ask for it. The report pipe closes
  // itself on exec.
  if (report_fd > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, report_fd - 1, 0);
  ::close_range(report_fd + 1, ~0U, 0);
  if (plan.working_dir && ::chdir(plan.working_dir) != 0) give_up(report_fd);
  // No handler or ignored disposition (SIGPIPE) of ours, and an empty mask.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &default_action, nullptr);
  }
  if (plan.ends_with_program) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(report_fd);
    if (::getppid() != plan.parent) ::_exit(127);  // the program died before that took hold
  }
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  ::execve(plan.program, plan.argv, plan.envp);
  give_up(report_fd);
}

// Starts the child with every signal blocked in this thread, so that no
// handler of ours runs in it; answers its id, or the errno it failed with.
std::expected<pid_t, int> start_child(const ChildPlan& plan) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  UniqueFd report_read(report[0]), report_write(report[1]);
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::vfork();
  if (pid == 0) become_child(plan, report[1]);
  const int vfork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return std::unexpected(vfork_errno);
  report_write.reset();
  int why = 0;
  ssize_t got;
  while ((got = ::read(report_read.get(), &why, sizeof why)) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof why)) return pid;  // the pipe closed on exec
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(why);
}

}  // namespace

Result<Child> Child::spawn(Command command) {
  if (command.argv.empty()) return fail("No program to start");
  const std::string program = TRY(program_file(command.argv.front()));

  ChildStdio stdio;
  Stdio stdin_mode = command.stdin_bytes ? Stdio::pipe : command.stdin_mode;
  auto stdin_pipe = TRY(connect_stdio(stdio, STDIN_FILENO, stdin_mode));
  auto stdout_pipe = TRY(connect_stdio(stdio, STDOUT_FILENO, command.stdout_mode));
  auto stderr_pipe = TRY(connect_stdio(stdio, STDERR_FILENO, command.stderr_mode));

  std::vector<std::string> arguments = command.argv;
  std::vector<char*> argv = pointer_array(arguments);
  std::vector<std::string> environment = child_environment(command.env);
  std::vector<char*> envp = pointer_array(environment);
  const std::string working_dir = command.working_dir ? command.working_dir->string() : std::string();

  const ChildPlan plan{program.c_str(), argv.data(),
                       envp.data(),     command.working_dir ? working_dir.c_str() : nullptr,
                       stdio.fds,       command.ends_with_program,
                       ::getpid()};
  auto pid = start_child(plan);
  if (!pid) return fail(Error::os(pid.error(), "Unable to start " + command.argv.front()));
  return Child(*pid, std::move(stdin_pipe), std::move(stdout_pipe), std::move(stderr_pipe),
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
  // Output handed on as it arrives is usually a stream of samples: a pipe
  // of a megabyte lets the child decode on while the caller works through
  // the last piece (a loudness run went from 0.73 to 0.81 of the speed of
  // ffmpeg decoding alone, loudness_bench).
  std::vector<char> buffer(on_stdout ? kStreamedPipeBytes : 65536);
  if (on_stdout && stdout_) (void)fcntl(stdout_.get(), F_SETPIPE_SZ, static_cast<int>(kStreamedPipeBytes));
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
        ssize_t got = ::read(stream.fd->get(), buffer.data(), buffer.size());
        if (got > 0 && on_stdout && stream.fd == &stdout_) {
          on_stdout(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        } else if (got > 0) {
          stream.sink->append(buffer.data(), static_cast<std::size_t>(got));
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
