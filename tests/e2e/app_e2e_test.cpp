// Drives the real program through WebKitWebDriver with a temporary HOME:
// the page reaches the native commands, bad arguments are refused with the
// exact text, and both closing the window and SIGTERM end it with status 0.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "e2e/program_under_webdriver.hpp"
#include "shell/web_painting.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

TEST_F(ProgramUnderWebDriver, ThePageReachesTheCommandsAndClosingTheWindowEndsWithZero) {
  const json info = invoke("get_runtime_info");
  EXPECT_EQ(
      info,
      json({{"ok",
             {{"app_version", DUSKLANE_VERSION}, {"loudness_analysis_version", 2}, {"bpm_analysis_version", 1}}}}));

  const json state = invoke("bootstrap_app_state");
  ASSERT_TRUE(state.contains("ok")) << state.dump();
  const json& bootstrap = state["ok"]["bootstrap"];
  EXPECT_EQ(state["ok"]["offline_mode"], false);
  EXPECT_TRUE(state["ok"]["startup_notice"].is_null());
  EXPECT_EQ(bootstrap["settings"]["library_source"], "local_folders");
  EXPECT_EQ(bootstrap["library"]["track_count"], 0);
  EXPECT_EQ(bootstrap["library"]["tracks"], json::array());
  EXPECT_EQ(bootstrap["playlists"], json::array());

  EXPECT_EQ(invoke("open_external_url", {{"url", 5}}),
            json({{"error",
                   "invalid args `url` for command `open_external_url`: invalid type: integer `5`, "
                   "expected a string"}}));
  EXPECT_EQ(invoke("open_external_url", {{"url", "mailto:ada@example.com"}}),
            json({{"error", "Only http:// and https:// URLs can be opened"}}));
  EXPECT_EQ(invoke("Get_runtime_info"), json({{"error", "Command Get_runtime_info not found"}}));

  // The app data directory is private to the user and holds the store.
  const fs::path app_data = root_ / "home/.local/share/org.dusklane.audiolibrary";
  struct stat info_of_dir {};
  ASSERT_EQ(::stat(app_data.c_str(), &info_of_dir), 0);
  EXPECT_EQ(info_of_dir.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(app_data / "library.sqlite"));

  // The page cannot leave the program's own origin.
  ASSERT_TRUE(session_->execute("window.location.assign('file:///etc/hostname');"));
  EXPECT_EQ(invoke("get_runtime_info")["ok"]["app_version"], DUSKLANE_VERSION);
  EXPECT_EQ(*session_->current_url(), "dusklane://localhost/index.html");

  save_screenshot("main-window.png");

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

// The page itself adjusts the window while it starts (theme, a window left
// in mini-player shape), so the checks use a normal resizable size and look
// at the first theme event rather than the final theme.
TEST_F(ProgramUnderWebDriver, WindowOperationsReachTheWindow) {
  const char* script = R"JS(
    const done = arguments[arguments.length - 1];
    const w = window.__DUSKLANE__.window;
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    (async () => {
      // Let the page finish drawing first.
      for (let i = 0; i < 200 && document.readyState !== 'complete'; ++i) await sleep(25);
      await sleep(500);
      const scale = await w.scaleFactor();
      const before = await w.innerSize();
      await w.setSize({ width: 1200 * scale, height: 800 * scale, logical: false });
      let size = await w.innerSize();
      for (let i = 0; i < 100 && size.width !== 1200 * scale; ++i) { await sleep(50); size = await w.innerSize(); }
      await w.setAlwaysOnTop(true);
      const onTop = await w.isAlwaysOnTop();
      await w.setAlwaysOnTop(false);
      await w.setResizable(false);
      const fixed = await w.isResizable();
      await w.setResizable(true);
      const themeEvents = [];
      const unlisten = await w.onThemeChanged((theme) => themeEvents.push(theme));
      await w.setTheme('dark');
      for (let i = 0; i < 100 && themeEvents.length === 0; ++i) await sleep(50);
      unlisten();
      let refused = null;
      try { await w.setTheme('sepia'); } catch (error) { refused = error; }
      done({ scale, before, size, onTop, fixed, firstThemeEvent: themeEvents[0] ?? null, refused });
    })().catch((error) => done({ failed: String(error) }));
  )JS";
  auto answer = session_->execute_async(script);
  ASSERT_TRUE(answer) << answer.error().full_text();
  const json& result = *answer;
  ASSERT_FALSE(result.contains("failed")) << result.dump();
  const int scale = result["scale"].get<int>();
  EXPECT_EQ(result["before"], json({{"width", 1440 * scale}, {"height", 960 * scale}}));
  EXPECT_EQ(result["size"], json({{"width", 1200 * scale}, {"height", 800 * scale}}));
  EXPECT_EQ(result["onTop"], true);
  EXPECT_EQ(result["fixed"], false);
  EXPECT_EQ(result["firstThemeEvent"], "dark");
  EXPECT_EQ(result["refused"], "Unknown window theme sepia");

  // Without a GPU the window's scrollbars are classic ones, which take room
  // beside the content; overlay scrollbars take none.
  if (shell::has_gpu_render_node("/dev/dri")) GTEST_SKIP() << "this machine has a render node";
  auto scrollbar = session_->execute(R"JS(
    const box = document.createElement('div');
    box.style.cssText = 'position: fixed; top: 0; left: 0; width: 200px; height: 100px; overflow-y: scroll';
    box.innerHTML = '<div style="height: 1000px"></div>';
    document.body.append(box);
    const width = box.offsetWidth - box.clientWidth;
    box.remove();
    return width;
  )JS");
  ASSERT_TRUE(scrollbar) << scrollbar.error().full_text();
  EXPECT_GT(scrollbar->get<int>(), 0);
}

TEST_F(ProgramUnderWebDriver, SigtermEndsTheProgramWithZero) {
  // The page has loaded once the session exists; make sure it answers.
  EXPECT_TRUE(invoke("get_runtime_info").contains("ok"));
  const auto pid = program_pid();
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(*pid, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit_status(), 0);
}

}  // namespace
}  // namespace dusklane::e2e
