// Plays a generated album in the real program with the real player (its
// audio sent to a null device): the player bar shows the track and its progress, playback
// goes on to the next entry by itself, the queue drawer lists the album, the
// mini player takes over the window and gives it back, and after a restart
// the queue and the paused position are where they were; when the page's
// process dies, the page comes back with the queue while the player plays
// on. Screenshots of the
// player bar, the queue drawer and the mini player are written next to the
// test binary.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <thread>
#include <string>

#include "e2e/program_under_webdriver.hpp"
#include "platform/process.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kAlbum = "Night Ferry";
constexpr const char* kArtist = "Ona Velde";
constexpr const char* kTitles[] = {"First Light", "Second Wind", "Third Act"};
// The first track ends soon; the others outlast every step the test takes,
// however long a busy machine takes to load the page again.
constexpr int kSeconds[] = {4, 600, 600};

void make_track(const fs::path& file, int number) {
  process::Command command;
  command.argv = {
      "ffmpeg",
      "-nostdin",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=" + std::to_string(330 + 110 * number) + ":duration=" + std::to_string(kSeconds[number - 1]),
      "-ac",
      "1",
      "-ar",
      "22050",
      "-metadata",
      std::string("title=") + kTitles[number - 1],
      "-metadata",
      std::string("artist=") + kArtist,
      "-metadata",
      std::string("album=") + kAlbum,
      "-metadata",
      "track=" + std::to_string(number),
      file.string()};
  auto output = process::run(std::move(command));
  ASSERT_TRUE(output) << output.error().full_text();
  ASSERT_TRUE(output->status.success()) << output->stderr_bytes;
}

// The state letter and parent process id in /proc/<pid>/stat (after the
// name in parentheses).
struct ProcessStat {
  std::string state;
  pid_t parent = 0;
};
std::optional<ProcessStat> stat_of(pid_t pid) {
  const std::string stat = read_text(fs::path("/proc") / std::to_string(pid) / "stat");
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(name_end + 1));
  ProcessStat parsed;
  long parent = 0;
  if (!(rest >> parsed.state >> parent)) return std::nullopt;
  parsed.parent = static_cast<pid_t>(parent);
  return parsed;
}
std::optional<pid_t> parent_of(pid_t pid) {
  const auto stat = stat_of(pid);
  return stat ? std::optional<pid_t>(stat->parent) : std::nullopt;
}

// The live web process serving the program's page: a WebKit web process
// that descends from the program (other than `except`, one that was killed).
std::optional<pid_t> web_process_of(pid_t program, std::optional<pid_t> except = std::nullopt) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!read_text(entry.path() / "comm").starts_with("WebKitWebProces")) continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    const auto stat = stat_of(pid);
    if (pid == except || !stat || stat->state == "Z") continue;
    for (auto up = parent_of(pid); up && *up > 1; up = parent_of(*up)) {
      if (*up == program) return pid;
    }
  }
  return std::nullopt;
}

class PlaybackUnderWebDriver : public ProgramUnderWebDriver {
 protected:
  void prepare() override {
    ASSERT_NO_FATAL_FAILURE(start_sound_server());
    fs::create_directories(music());
    for (int number = 1; number <= 3; ++number) {
      ASSERT_NO_FATAL_FAILURE(make_track(track_file(number), number));
    }
  }


  fs::path music() const { return root_ / "music"; }
  fs::path track_file(int number) const { return music() / ("0" + std::to_string(number) + ".flac"); }

  json playback_state() {
    const json state = invoke("get_playback_state");
    EXPECT_TRUE(state.contains("ok")) << state.dump();
    return state.value("ok", json::object());
  }


  // Waits until the stored play session is paused at queue entry `index`
  // and `position` seconds.
  // Waits until the stored session holds the album at `index` and matches `saved`.
  bool session_saved(int index, const std::function<bool(const json&)>& saved) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const json state = invoke("bootstrap_app_state");
      const json& session = state["ok"]["bootstrap"]["playback_session"];
      if (session.value("current_index", -1) == index && saved(session)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool session_saved_paused_at(int index, double position) {
    return session_saved(index, [position](const json& session) {
      return session.value("paused", false) && std::abs(session.value("position_seconds", -1.0) - position) < 0.5;
    });
  }

  // Waits until the player plays `file` at `position` seconds or later.
  bool player_reaches(const fs::path& file, double position) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      const json state = playback_state();
      if (state["path"] == file.string() && !state.value("paused", true) &&
          state.value("position_seconds", 0.0) >= position) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Runs the program itself, with its automation server on a port of its
  // own, and opens a WebDriver session on it: WebKit ends a session when
  // the page's process dies, and a driver ends the program it started with
  // its session, so this program must not be the driver's.
  void run_program_on_its_own() {
    ASSERT_TRUE(session_->close_window());
    ASSERT_EQ(wait_for_exit_status(), 0);
    session_.reset();
    const auto port = free_loopback_port();
    ASSERT_TRUE(port);
    automation_server_ = "127.0.0.1:" + std::to_string(*port);
    process::Command command;
    command.argv = {DUSKLANE_BINARY, "--automation"};
    command.env = {{"HOME", (root_ / "home").string()},
                   {"XDG_DATA_HOME", (root_ / "home/.local/share").string()},
                   {"PULSE_SERVER", "unix:" + (root_ / "pulse.sock").string()},
                   {"WEBKIT_INSPECTOR_SERVER", automation_server_}};
    command.stdout_mode = process::Stdio::inherit;
    command.stderr_mode = process::Stdio::inherit;
    auto program = process::Child::spawn(std::move(command));
    ASSERT_TRUE(program) << program.error().full_text();
    program_ = std::move(*program);
    ASSERT_NO_FATAL_FAILURE(open_session());
  }

  void open_session() {
    session_.reset();
    for (int attempt = 0; attempt < 100 && !session_; ++attempt) {
      if (auto attached = WebDriverSession::attach(automation_server_)) session_ = std::move(*attached);
      else std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(session_) << "no WebDriver session on the program";
  }

  // Kills the page's web process and waits for the one started in its place
  // before it opens a new session: a session opened while the program has not
  // yet seen the crash goes with the dead page.
  void kill_web_process() {
    const auto web = web_process_of(program_->pid());
    ASSERT_TRUE(web) << "no web process";
    ASSERT_EQ(::kill(*web, SIGKILL), 0);
    bool replaced = false;
    for (int attempt = 0; attempt < 600 && !replaced; ++attempt) {
      replaced = web_process_of(program_->pid(), *web).has_value();
      if (!replaced) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(replaced) << "no web process came in place of the killed one";
    ASSERT_NO_FATAL_FAILURE(open_session());
  }

  std::optional<process::Child> program_;
  std::string automation_server_;

  // Texts of `selector` once one contains `text`, across the time the page
  // is gone (script calls fail then).
  bool page_shows(const std::string& selector, const std::string& text) {
    const std::string script = "return Array.from(document.querySelectorAll(arguments[0]), (e) => e.textContent);";
    for (int attempt = 0; attempt < 300; ++attempt) {
      auto texts = session_->execute(script, json::array({selector}));
      if (texts && texts->is_array()) {
        for (const auto& shown : *texts) {
          if (shown.get<std::string>().find(text) != std::string::npos) return true;
        }
      } else if (!texts && attempt % 20 == 19) {
        // The session may still have gone with the dead page: a new one is
        // refused while it lives.
        if (auto attached = WebDriverSession::attach(automation_server_)) session_ = std::move(*attached);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  json queue_titles() {
    EXPECT_TRUE(click("[data-queue-toggle]"));
    const json titles = wait_for_text(".queue-drawer .queue-row-title", kTitles[2]);
    EXPECT_TRUE(click("[data-queue-toggle]"));
    EXPECT_TRUE(wait_until_gone(".queue-drawer"));
    return titles;
  }

  json window_size() { return session_->execute("return [window.innerWidth, window.innerHeight];").value_or(json()); }
  // The window's size once it has become `expected` (the window manager
  // resizes it some time after the page asked), or the last size seen.
  json window_size_once(const json& expected) {
    json size = window_size();
    for (int attempt = 0; attempt < 100 && size != expected; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      size = window_size();
    }
    return size;
  }
};

TEST_F(PlaybackUnderWebDriver, PlaysAnAlbumThroughTheQueueAndTheMiniPlayerAndRestoresItAfterARestart) {
  const json scanned = invoke("scan_library", {{"folder", music().string()}});
  ASSERT_TRUE(scanned.contains("ok")) << scanned.dump();
  ASSERT_EQ(scanned["ok"]["library"]["track_count"], 3);
  ASSERT_TRUE(reload_page());

  // Playing the album from its card on the dashboard.
  ASSERT_TRUE(click(".card-play", std::string("Play ") + kAlbum));
  wait_for_text(".player-bar .player-title", kTitles[0]);
  wait_for_text(".player-bar .player-subtitle", std::string(kArtist) + " — " + kAlbum);
  wait_for_elapsed(2);
  const json playing = playback_state();
  EXPECT_EQ(playing["path"], track_file(1).string());
  EXPECT_EQ(playing["paused"], false);
  EXPECT_GE(playing["position_seconds"].get<double>(), 1.0);
  save_screenshot("playback-player-bar.png");

  // The first track ends and the next one starts on its own.
  wait_for_text(".player-bar .player-title", kTitles[1]);
  EXPECT_EQ(playback_state()["path"], track_file(2).string());

  ASSERT_TRUE(click("[data-queue-toggle]"));
  // The drawer lists the current entry and what comes after it.
  const json up_next = json::array({kTitles[1], kTitles[2]});
  EXPECT_EQ(wait_for_text(".queue-drawer .queue-row-title", kTitles[2]), up_next);
  wait_for_text(".queue-drawer .queue-row.is-current .queue-row-title", kTitles[1]);
  wait_for_text(".queue-drawer .queue-drawer-summary", "2 tracks in line · 1 still to go");
  save_screenshot("playback-queue-drawer.png");
  ASSERT_TRUE(click("[data-queue-toggle]"));
  EXPECT_TRUE(wait_until_gone(".queue-drawer"));

  // The mini player shrinks the window and hands the full player back.
  const json full_size = window_size();
  ASSERT_TRUE(click(".player-bar .ctrl", "Open mini player"));
  wait_for_text(".mini-player-title", kTitles[1]);
  const json mini_size = window_size();
  EXPECT_LT(mini_size[0].get<int>(), full_size[0].get<int>()) << mini_size << " vs " << full_size;
  save_screenshot("playback-mini-player.png");
  ASSERT_TRUE(click(".mini-player-return"));
  wait_for_text(".player-bar .player-title", kTitles[1]);
  EXPECT_TRUE(wait_until_gone(".mini-player-stage"));
  EXPECT_EQ(window_size_once(full_size), full_size);

  // Paused a few seconds into the second track; once the session is saved
  // the program is closed.
  wait_for_elapsed(3);
  ASSERT_TRUE(click(".player-bar .ctrl-primary", "Pause"));
  wait_for_text(".player-bar .ctrl-primary[aria-label='Play']", "");
  const json paused = playback_state();
  ASSERT_EQ(paused["path"], track_file(2).string());
  ASSERT_EQ(paused["paused"], true);
  const double paused_at = paused["position_seconds"].get<double>();
  ASSERT_GE(paused_at, 3.0);
  EXPECT_TRUE(session_saved_paused_at(1, paused_at));

  ASSERT_NO_FATAL_FAILURE(restart());

  // The interface shows the restored queue and position without playing.
  wait_for_text(".player-bar .player-title", kTitles[1]);
  const int whole_seconds = static_cast<int>(paused_at);
  const std::string shown_position = "0:" + std::string(whole_seconds < 10 ? "0" : "") + std::to_string(whole_seconds);
  wait_for_text(".player-bar .player-time", shown_position);
  ASSERT_TRUE(click("[data-queue-toggle]"));
  EXPECT_EQ(wait_for_text(".queue-drawer .queue-row-title", kTitles[2]), up_next);
  ASSERT_TRUE(click("[data-queue-toggle]"));

  // Play carries on from there.
  ASSERT_TRUE(click(".player-bar .ctrl-primary", "Play"));
  wait_for_text(".player-bar .ctrl-primary[aria-label='Pause']", "");
  EXPECT_TRUE(player_reaches(track_file(2), paused_at)) << playback_state().dump();

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

// The page's process dies while the album plays: the page is loaded again by
// itself with the same queue and says so, and the player never stops. When
// it dies again at once, the window says so instead of loading it again.
TEST_F(PlaybackUnderWebDriver, ThePageComesBackAfterItsProcessDiesAndPlaybackGoesOn) {
  const json scanned = invoke("scan_library", {{"folder", music().string()}});
  ASSERT_TRUE(scanned.contains("ok")) << scanned.dump();
  ASSERT_NO_FATAL_FAILURE(run_program_on_its_own());
  ASSERT_TRUE(click(".card-play", std::string("Play ") + kAlbum));
  // Into the second track, which outlasts the test.
  wait_for_text(".player-bar .player-title", kTitles[1]);
  wait_for_elapsed(1);
  // A reloaded page restores the stored session, which follows a new track soon after it starts.
  ASSERT_TRUE(session_saved(1, [](const json& session) { return !session.value("paused", true); }));
  const json queue = queue_titles();
  const json before = playback_state();
  ASSERT_EQ(before["path"], track_file(2).string());

  ASSERT_NO_FATAL_FAILURE(kill_web_process());
  EXPECT_TRUE(page_shows(".shell-note", "The window stopped unexpectedly and was loaded again."));
  wait_for_text(".player-bar .player-title", kTitles[1]);
  save_screenshot("page-crash-recovered.png");
  EXPECT_EQ(queue_titles(), queue);
  // The player went on all along: the same track, further on, not paused.
  const json after = playback_state();
  EXPECT_EQ(after["path"], track_file(2).string());
  EXPECT_EQ(after["paused"], false);
  EXPECT_GT(after["position_seconds"].get<double>(), before["position_seconds"].get<double>());
  wait_for_text(".player-bar .ctrl-primary[aria-label='Pause']", "");

  // Dying again right away ends the loading by itself.
  ASSERT_NO_FATAL_FAILURE(kill_web_process());
  EXPECT_TRUE(page_shows(".notice-heading", "The window stopped again"));
  wait_for_text(".notice-text", "Playback and your library are not affected.");
  save_screenshot("page-crash-again.png");
  EXPECT_TRUE(player_reaches(track_file(2), after["position_seconds"].get<double>()));
  ASSERT_TRUE(click(".notice-action", "Load again"));
  wait_for_text(".player-bar .player-title", kTitles[1]);
  EXPECT_EQ(queue_titles(), queue);

  ASSERT_TRUE(session_->close_window());
  const auto status = program_->wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
}

}  // namespace
}  // namespace dusklane::e2e
