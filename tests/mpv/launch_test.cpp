// Starting, losing and restarting players, and ending leftovers.

#include <signal.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "mpv/process_registry.hpp"
#include "player_fixture.hpp"

namespace dusklane::mpv {
namespace {

using fakes::PlayerScript;

// Starts players from scripts and as plain mpv processes, then breaks, freezes or kills them and
// checks whether the controller reports the failure, starts a new player or ends an old one. The
// tests judge by process ids, by the playlist that the current player holds and by the registry of
// started players. Signals and exits take effect with a delay, so the tests poll for them with
// eventually where the code under test does not promise to have waited.
struct BrokenPlayer {
  PlayerScript script;
  const char* message;
  const char* inner;  // empty: no inner message to check
};

// The base fixture needs the script while it is being constructed. GetParam already works there,
// since the parameter is set before the fixture object is made.
class BrokenPlayerTest : public PlayerTest, public ::testing::WithParamInterface<BrokenPlayer> {
 protected:
  BrokenPlayerTest() : PlayerTest(GetParam().script) {}
};

TEST_P(BrokenPlayerTest, FailsWithItsMessageAndLeavesNoProcess) {
  auto connection = controller_.connect_or_spawn();
  ASSERT_FALSE(connection);
  EXPECT_EQ(error_text(connection.error()), GetParam().message);
  if (*GetParam().inner) {
    // The inner message is the last entry but one, so the chain needs at least two entries; rows
    // with an empty inner text skip this lookup.
    const auto& chain = connection.error().chain();
    EXPECT_EQ(chain[chain.size() - 2], GetParam().inner);
  }
  EXPECT_FALSE(controller_.has_player());
  const auto pids = fakes::started_pids(player_script_);
  // Exactly one pid also shows that a failed start is not tried again within the same call.
  ASSERT_EQ(pids.size(), 1u);
  // There is no polling here: the process must be gone by the time connect_or_spawn returns its
  // error.
  EXPECT_FALSE(fakes::process_alive(pids[0]));
  EXPECT_TRUE(registered_mpv_pids().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Player, BrokenPlayerTest,
    ::testing::Values(BrokenPlayer{PlayerScript::exits, "mpv exited before its IPC endpoint was ready", ""},
                      BrokenPlayer{PlayerScript::silent, "mpv IPC endpoint was not created", ""},
                      BrokenPlayer{PlayerScript::guardless, "mpv playback guard did not become ready",
                                   "mpv playback guard readiness timed out after 3000 ms"}));

TEST(PlayerLaunch, AMissingResourcePlayerFallsBackToTheSearchList) {
  fakes::TempDir dir;
  // The given player file does not exist, so this start succeeds only if the search list finds an
  // installed player.
  MpvController controller(dir / "mpv.sock", EqualizerPreset::flat, {}, dir / "no-such-mpv");
  ASSERT_OK(controller.connect_or_spawn());
  EXPECT_TRUE(controller.has_player());
}

TEST(PlayerLaunch, RefusesASocketPathTooLongForAnAddress) {
  fakes::TempDir dir;
  // The name alone has 110 characters, so the limit of 107 is passed whatever the length of the
  // temporary directory.
  MpvController controller(dir / std::string(110, 's'), EqualizerPreset::flat, {}, std::nullopt);
  auto connection = controller.connect_or_spawn();
  ASSERT_FALSE(connection);
  EXPECT_TRUE(error_text(connection.error()).starts_with("mpv IPC socket path is longer than 107 bytes"));
}

TEST_F(PlayerTest, ALoadAfterThePlayerWasKilledStartsANewOne) {
  ASSERT_OK(controller_.play_queue({tone(0)}));
  const auto first = *controller_.child_pid();
  ::kill(first, SIGKILL);
  // Waiting here makes sure that the load meets a dead player and not one still about to die.
  ASSERT_TRUE(fakes::eventually([&] { return !fakes::process_alive(first); }));
  ASSERT_OK(controller_.play_queue({tone(1)}));
  EXPECT_NE(*controller_.child_pid(), first);
  EXPECT_EQ(playlist_files(), std::vector{tone(1)});
}

TEST_F(PlayerTest, ALoadOnAPlayerThatStoppedAnsweringRestartsItOnce) {
  ASSERT_OK(controller_.play_queue({tone(0)}));
  const auto hung = *controller_.child_pid();
  ::kill(hung, SIGSTOP);
  // A stopped process keeps its socket open but answers nothing, so this load meets silence, not a
  // broken connection.
  ASSERT_OK(controller_.play_queue({tone(1)}));
  EXPECT_NE(*controller_.child_pid(), hung);
  // A stopped process leaves SIGTERM pending until it is continued, but SIGKILL ends it at once. A
  // restart that sent only SIGTERM would leave this pid alive.
  EXPECT_TRUE(fakes::eventually([&] { return !fakes::process_alive(hung); }));
  EXPECT_EQ(playlist_files(), std::vector{tone(1)});

  // Other operations report the silence instead of restarting.
  const auto second = *controller_.child_pid();
  ::kill(second, SIGSTOP);
  // The player is continued before the result is checked, because a failing ASSERT returns at once
  // and would leave it frozen for the teardown.
  auto paused = controller_.pause();
  ::kill(second, SIGCONT);
  ASSERT_FALSE(paused);
  EXPECT_EQ(error_text(paused.error()), "mpv IPC response timed out after 1500 ms");
  EXPECT_EQ(*controller_.child_pid(), second);
}

TEST(PlayerLifetime, ThePlayerEndsWithTheProgramEvenWhenItIsKilled) {
  fakes::TempDir dir;
  const auto player = fakes::write_player_script(dir.path(), PlayerScript::real);
  const auto ready = dir / "ready";
  // The controller runs in a separate host program, as the test could not kill its own process and
  // still look at the player afterwards.
  process::Command host;
  host.argv = {DUSKLANE_PLAYER_HOST, (dir / "mpv.sock").string(), player.string(),
               fakes::tone_file("tone-0.wav", 30, 220).string(), ready.string()};
  host.stdout_mode = process::Stdio::null;
  host.stderr_mode = process::Stdio::inherit;
  auto program = process::Child::spawn(std::move(host));
  ASSERT_TRUE(program) << program.error().full_text();
  int player_pid = 0;
  // A file that is missing or still empty leaves player_pid at 0, so the polling goes on until the
  // host has written the pid.
  ASSERT_TRUE(fakes::eventually([&] {
    std::ifstream(ready) >> player_pid;
    return player_pid > 0;
  }));
  EXPECT_EQ(fakes::started_pids(player), std::vector{player_pid});
  ASSERT_TRUE(fakes::process_alive(player_pid));

  // SIGKILL gives the host no chance to run any cleanup, so the end of the player cannot depend on
  // destructors or exit handlers there.
  ASSERT_TRUE(program->kill(SIGKILL));
  EXPECT_TRUE(fakes::eventually([&] { return !fakes::process_alive(player_pid); }));
  ::kill(player_pid, SIGKILL);  // a player that outlived the program is not left to the next test
}

TEST_F(PlayerTest, AStartEndsALeftoverPlayerOnTheSameSocket) {
  process::Command command;
  // This player is started behind the controller's back; the socket option is what ties the two
  // together.
  command.argv = {"/usr/bin/mpv",
                  "--ao=null",
                  "--no-config",
                  "--idle=yes",
                  "--force-window=no",
                  "--vo=null",
                  "--input-ipc-server=" + controller_.socket_path().string()};
  command.stdout_mode = command.stderr_mode = process::Stdio::null;
  auto leftover = process::Child::spawn(std::move(command));
  ASSERT_TRUE(leftover);
  // The leftover must already hold the socket path when the controller starts its own player, or
  // the test would not meet the conflict.
  ASSERT_TRUE(fakes::eventually([&] { return std::filesystem::exists(controller_.socket_path()); }));

  ASSERT_OK(controller_.play_queue({tone(0)}));
  // try_wait gives an empty optional while the process runs, and value_or turns a failed wait into
  // the same, so only a real exit status ends the polling.
  EXPECT_TRUE(fakes::eventually([&] { return leftover->try_wait().value_or(std::nullopt).has_value(); }));
  EXPECT_NE(*controller_.child_pid(), leftover->pid());
  EXPECT_EQ(playlist_files(), std::vector{tone(0)});  // the socket is the new player's
}

TEST(PlayerLeftovers, OnlyPlayersOnOurOwnSocketAreEnded) {
  fakes::TempDir dir;
  // No player is started through this controller, so constructing it must be enough for
  // kill_all_mpv to know the socket path.
  MpvController controller(dir / "mpv.sock", EqualizerPreset::flat, {}, std::nullopt);
  auto start = [&](const std::filesystem::path& socket) {
    process::Command command;
    command.argv = {"/usr/bin/mpv",
                    "--ao=null",
                    "--no-config",
                    "--idle=yes",
                    "--force-window=no",
                    "--vo=null",
                    "--input-ipc-server=" + socket.string()};
    command.stdout_mode = command.stderr_mode = process::Stdio::null;
    auto child = process::Child::spawn(std::move(command));
    EXPECT_TRUE(child);
    return std::move(*child);
  };
  auto leftover = start(controller.socket_path());
  auto stranger = start(dir / "other.sock");
  ASSERT_TRUE(fakes::eventually([&] { return std::filesystem::exists(dir / "other.sock"); }));

  kill_all_mpv();
  EXPECT_TRUE(fakes::eventually([&] { return leftover.try_wait().value_or(std::nullopt).has_value(); }));
  // This is looked at only after the leftover has ended, which gives a signal wrongly sent to both
  // some time to show.
  EXPECT_FALSE(stranger.try_wait().value_or(std::nullopt).has_value());
}

TEST(PlayerLeftovers, ProcessesEndingDuringTheSearchAreSkipped) {
  // Short-lived processes come and go while the search reads every
  // process's command line; one gone half-way must not end this program.
  fakes::TempDir dir;
  // There is no controller in this test, so the path is registered by hand to give the search
  // something to look for.
  register_socket_path(dir / "mpv.sock");
  std::atomic<bool> done = false;
  std::vector<std::thread> churn;
  for (int t = 0; t < 4; ++t) {
    churn.emplace_back([&] {
      for (int i = 0; i < 500 && !done; ++i) {
        process::Command command;
        command.argv = {"/bin/true"};
        // Waiting reaps the child, so finished processes do not pile up as zombies. A failed spawn
        // is simply passed over.
        if (auto child = process::Child::spawn(std::move(command))) (void)child->wait();
      }
    });
  }
  for (int i = 0; i < 500; ++i) kill_all_mpv();
  // Setting the flag first lets the threads stop after their current process, up to 500 each. They
  // use local variables by reference and must be joined before those go away; destroying a
  // joinable thread would also end the program.
  done = true;
  for (std::thread& thread : churn) thread.join();
}

}  // namespace
}  // namespace dusklane::mpv
