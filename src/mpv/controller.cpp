// Player lifecycle and the ways operations obtain a connection.

#include "mpv/controller.hpp"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "mpv/process_registry.hpp"

namespace dusklane::mpv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// At one try every 50 ms, 3000 ms allows about 60 connection attempts.
constexpr auto kSocketWait = 3000ms;
constexpr auto kSocketPoll = 50ms;
// The timeout message in wait_for_guard spells out 3000 ms, so this value and that text must
// change together.
constexpr auto kGuardWait = 3000ms;
constexpr auto kGuardPoll = 25ms;

constexpr const char* kExecutableCandidates[] = {"/opt/homebrew/bin/mpv", "/usr/local/bin/mpv", "/opt/local/bin/mpv",
                                                 "/usr/bin/mpv"};

// Replaces only the last extension, on a copy: /tmp/p.sock becomes /tmp/p.m3u8 or
// /tmp/p.playback-guard.lua. Socket paths that differ only in their extension would therefore
// share these files.
std::filesystem::path with_extension(const std::filesystem::path& path, const char* extension) {
  auto derived = path;
  derived.replace_extension(extension);
  return derived;
}

// "mpv" on the search path counts when it can be started at all.
bool runs_from_search_path(const std::string& name) {
  process::Command command;
  command.argv = {name, "--version"};
  command.stdout_mode = process::Stdio::null;
  command.stderr_mode = process::Stdio::null;
  auto child = process::Child::spawn(std::move(command));
  // Only a failed launch counts as missing. The wait that follows reaps the child, and its exit
  // status is ignored.
  if (!child) return false;
  (void)child->wait();
  return true;
}

// The first match wins: the given resource, then the fixed locations, then the search path. A
// resource path that does not exist is passed over rather than reported. The last case returns the
// bare name, which is resolved again at launch.
Result<std::filesystem::path> find_mpv_executable(const std::optional<std::filesystem::path>& resource) {
  if (resource && path_exists(resource->native())) return *resource;
  for (const char* candidate : kExecutableCandidates) {
    if (path_exists(candidate)) return std::filesystem::path(candidate);
  }
  if (runs_from_search_path("mpv")) return std::filesystem::path("mpv");
  return fail("mpv was not found. Install mpv with your package manager and restart Tessan.");
}

std::vector<std::string> launch_arguments(const std::filesystem::path& executable,
                                          const std::filesystem::path& guard_script,
                                          const std::filesystem::path& socket_path) {
  std::vector<std::string> argv = {executable.native(), "--no-config"};
  for (const char* option : kLeadingLaunchOptions) argv.emplace_back(option);
  argv.insert(argv.end(), {
                              "--tls-verify=yes",
                              "--demuxer-lavf-o=max_redirects=0",
                              // Remote sources are opened by the stream layer, so redirects must be
                              // refused there too: the Authorization header must never follow one.
                              "--stream-lavf-o=max_redirects=0",
                              "--ytdl=no",
                              "--script=" + guard_script.native(),
                              "--audio-display=external-first",
                              "--cover-art-auto=all",
                              "--gapless-audio=yes",
                              "--prefetch-playlist=yes",
                              "--volume=80",
                              "--input-ipc-server=" + socket_path.native(),
                              // Standard input is a pipe whose other end only this program holds:
                              // the player quits when it closes, so it ends with this program
                              // however this program ends (a crash or SIGKILL included).
                              "--input-ipc-client=fd://0",
                          });
  return argv;
}

}  // namespace

// stat needs a terminated string, which a string_view does not promise, hence the copy. Any stat
// failure, such as a directory that may not be searched, counts as not existing.
bool path_exists(std::string_view path) {
  struct stat info;
  return ::stat(std::string(path).c_str(), &info) == 0;
}

// Members are initialized in declaration order, so socket_path_ must stay declared before the
// paths derived from it; the parameter is already moved from by then.
MpvController::MpvController(std::filesystem::path socket_path, EqualizerPreset preset, EqualizerBands bands,
                             std::optional<std::filesystem::path> resource_mpv_path)
    : socket_path_(std::move(socket_path)),
      playlist_path_(with_extension(socket_path_, "m3u8")),
      guard_script_path_(with_extension(socket_path_, "playback-guard.lua")),
      artwork_dir_(with_extension(socket_path_, "artwork")),
      resource_mpv_path_(std::move(resource_mpv_path)),
      equalizer_preset_(preset),
      equalizer_bands_(bands),
      listener_(std::make_shared<ListenerShared>()) {
  register_socket_path(socket_path_);
}

// The child and the artwork path are exchanged for nullopt because a moved-from optional still
// holds a value, and the old object would go on claiming a player. The moved listener_ becomes
// null, which marks the old object as fit only for destruction.
MpvController::MpvController(MpvController&& other) noexcept
    : current_request_id_(std::move(other.current_request_id_)),
      event_sink_(std::move(other.event_sink_)),
      socket_path_(std::move(other.socket_path_)),
      playlist_path_(std::move(other.playlist_path_)),
      guard_script_path_(std::move(other.guard_script_path_)),
      artwork_dir_(std::move(other.artwork_dir_)),
      current_artwork_path_(std::exchange(other.current_artwork_path_, std::nullopt)),
      http_authorization_(std::move(other.http_authorization_)),
      resource_mpv_path_(std::move(other.resource_mpv_path_)),
      track_gain_db_(other.track_gain_db_),
      keep_gain_filter_(other.keep_gain_filter_),
      equalizer_preset_(other.equalizer_preset_),
      equalizer_bands_(other.equalizer_bands_),
      listener_(std::move(other.listener_)),
      playlist_(std::move(other.playlist_)),
      child_(std::exchange(other.child_, std::nullopt)),
      features_(other.features_) {}

MpvController::~MpvController() {
  // The player now belongs to the object moved to, so shutting down here would kill it, and
  // end_generation would dereference a null listener_.
  if (!listener_) return;  // moved from
  shutdown();
  kill_all_mpv();
}

std::optional<pid_t> MpvController::child_pid() const {
  if (!child_) return std::nullopt;
  return child_->pid();
}

// Raising the counter makes a running listener outdated: a thread started with snapshot 4 finds 5
// and leaves the running flag to its successor. Clearing the flag lets start_listener launch that
// successor.
void MpvController::end_generation() {
  playlist_.clear();  // the next player starts empty
  listener_->generation.fetch_add(1);
  listener_->running.exchange(false);
  current_request_id_.reset();
}

Status MpvController::refresh_child_state() {
  if (!child_) return {};
  // try_wait does not block; no status means the player is still running. Otherwise the pid is
  // read before child_ is reset, and the socket file is removed, while the playlist and guard
  // files stay for shutdown.
  const auto status = TRY(child_->try_wait());
  if (!status) return {};
  pid_t pid = child_->pid();
  child_.reset();
  unregister_mpv_pid(pid);
  end_generation();
  remove_ipc_endpoint(socket_path_);
  return {};
}

void MpvController::shutdown() {
  end_generation();
  if (child_) {
    // child_ is emptied before the kill, so the controller holds no player whatever the calls
    // below return. Waiting after SIGKILL reaps the process before its pid is unregistered.
    process::Child child = std::move(*child_);
    child_.reset();
    (void)child.kill(SIGKILL);
    (void)child.wait();
    unregister_mpv_pid(child.pid());
  }
  remove_ipc_endpoint(socket_path_);
  remove_ipc_endpoint(playlist_path_);
  remove_ipc_endpoint(guard_script_path_);
  if (auto artwork = std::exchange(current_artwork_path_, std::nullopt)) {
    remove_ipc_endpoint(*artwork);
  }
}

void MpvController::start_listener() {
  // The exchange both tests and claims the flag, so a second call while a listener runs does
  // nothing. Without a sink the claim is given back, so a later call can start one.
  if (listener_->running.exchange(true)) return;
  if (!event_sink_) {
    listener_->running.exchange(false);
    return;
  }
  // Taken before the thread starts, so a generation that ends in between already makes the new
  // thread outdated.
  const std::uint64_t snapshot = listener_->generation.load();
  try {
    // The detached thread holds copies and a share of the listener state, never this, so it may
    // outlive the controller or see it moved.
    std::thread([sink = event_sink_, socket_path = socket_path_, shared = listener_, snapshot] {
      run_property_listener(sink, socket_path, snapshot, shared->generation);
      // A newer generation owns the flag by now; leave it alone then.
      if (shared->generation.load() == snapshot) shared->running.exchange(false);
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the next operation tries again.
    listener_->running.exchange(false);
  }
}

Status MpvController::wait_for_guard(IpcConnection& connection) {
  // Must come first, because read_guard_ready takes the detected features.
  features_ = TRY(detect_player_features(connection));

  const auto started = Clock::now();
  while (true) {
    const auto ready = TRY(read_guard_ready(connection, features_));
    // No value yet counts as not ready. Readiness is tested before the timeout, so a guard that
    // comes up during the last sleep is still accepted.
    if (ready.value_or(false)) return {};
    // Notices a player that died while waiting, so the caller gets that reason at once instead of
    // a timeout.
    TRY(refresh_child_state());
    if (!child_) return fail("mpv exited before its playback guard was ready");
    if (Clock::now() - started >= kGuardWait) {
      return fail("mpv playback guard readiness timed out after 3000 ms");
    }
    std::this_thread::sleep_for(kGuardPoll);
  }
}

// Starts a player and returns only when its socket answers, its guard is ready and the
// authorization is restored. Callers apply the audio filters themselves. Where the player may
// still be alive after a failed startup step, shutdown ends it.
Result<IpcConnection> MpvController::spawn_mpv() {
  if (socket_path_.native().size() > kMaxSocketPathBytes) {
    return fail("mpv IPC socket path is longer than " + std::to_string(kMaxSocketPathBytes) +
                " bytes: " + socket_path_.string());
  }
  // Old players and the old socket file go first, or the connection loop below could reach a
  // socket that is not the new player's.
  end_leftover_players(socket_path_);
  remove_ipc_endpoint(socket_path_);
  // The script is named on the command line, so it must be on disk before the launch.
  TRY(write_guard_script(guard_script_path_));
  const auto executable = TRY(find_mpv_executable(resource_mpv_path_));

  process::Command command;
  command.argv = launch_arguments(executable, guard_script_path_, socket_path_);
  command.stdin_mode = process::Stdio::pipe;  // the lifetime tie, see launch_arguments
  command.stdout_mode = process::Stdio::null;
  command.stderr_mode = process::Stdio::null;
  auto child = process::Child::spawn(std::move(command));
  if (!child) {
    return fail(std::move(child.error()).context("Failed to launch mpv at " + executable.string()));
  }
  // Recorded right after the launch, ahead of the waiting steps that can fail.
  register_mpv_pid(child->pid());
  child_ = std::move(*child);

  const auto started = Clock::now();
  std::optional<IpcConnection> connection;
  while (!connection) {
    auto attempt = IpcConnection::connect(socket_path_);
    if (attempt) {
      connection.emplace(std::move(*attempt));
      break;
    }
    if (Clock::now() - started > kSocketWait) {
      shutdown();
      return fail(std::move(attempt.error()).context("mpv IPC endpoint was not created"));
    }
    TRY(refresh_child_state());
    if (!child_) return fail("mpv exited before its IPC endpoint was ready");
    std::this_thread::sleep_for(kSocketPoll);
  }

  if (auto ready = wait_for_guard(*connection); !ready) {
    shutdown();
    return fail(std::move(ready.error()).context("mpv playback guard did not become ready"));
  }
  // A new process knows nothing of the binding held here, so it is sent again before the caller
  // can load anything.
  if (auto restored = apply_http_authorization_header_value(*connection, current_header_value()); !restored) {
    shutdown();
    return fail(std::move(restored.error()).context("mpv HTTP authorization could not be restored after spawn"));
  }
  start_listener();
  return std::move(*connection);
}

Result<IpcConnection> MpvController::connect_running(std::string_view failure_context) {
  auto connection = IpcConnection::connect(socket_path_);
  if (!connection) return fail(std::move(connection.error()).context(std::string(failure_context)));
  return connection;
}

Result<IpcConnection> MpvController::connect_existing() {
  // Lets an exited player be reported as no session rather than as a connection failure.
  TRY(refresh_child_state());
  if (!child_) return fail("No active playback session");
  auto connection = connect_running("Unable to connect to mpv IPC socket");
  // Starts a listener again if the earlier one has ended; it does nothing while one is running.
  if (connection) start_listener();
  return connection;
}

Result<IpcConnection> MpvController::connect_or_spawn() {
  TRY(refresh_child_state());
  if (!child_) {
    auto connection = TRY(spawn_mpv());
    // spawn_mpv has normally started the listener already, so this takes effect only if that
    // thread could not be created.
    start_listener();
    TRY(apply_audio_filters(connection));
    return connection;
  }
  auto connection = TRY(connect_running("Unable to connect to mpv IPC socket"));
  // Sent on every reconnection, so the running player follows the binding currently held here. If
  // this or the filters fail, the player keeps running and the next call applies them again.
  TRY(apply_http_authorization_header_value(connection, current_header_value()));
  start_listener();
  TRY(apply_audio_filters(connection));
  return connection;
}

Result<IpcConnection> MpvController::connect_or_restart_for_load() {
  auto connection = connect_or_spawn();
  // Only errors that is_recoverable_ipc_error accepts lead to a restart; others go back unchanged.
  // There is one restart and no loop.
  if (connection || !is_recoverable_ipc_error(connection.error())) return connection;
  // This discards the player's playlist along with its mirror, so the method suits callers that
  // load a queue of their own afterwards. spawn_mpv restores the authorization, which leaves only
  // the filters to apply.
  shutdown();
  auto restarted = spawn_mpv();
  if (!restarted) {
    return fail(std::move(restarted.error()).context("Unable to restart mpv after stale IPC response"));
  }
  TRY(apply_audio_filters(*restarted));
  return restarted;
}

std::optional<std::string> MpvController::current_header_value() const {
  if (!http_authorization_) return std::nullopt;
  return http_authorization_->header_value;
}

// Takes the Result itself so a connect call can be passed straight in; if it failed, its error is
// returned and nothing is sent. The command's answer data is dropped, but its failure is kept.
Status MpvController::send_on(Result<IpcConnection> connection, json::Value::Array command_args) {
  auto open = TRY(std::move(connection));
  TRY(command(open, std::move(command_args)));
  return {};
}

}  // namespace dusklane::mpv
