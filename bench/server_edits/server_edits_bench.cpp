// Server mode over a 50,000-track library (or --tracks N) on the fake library server: the
// time from a rating (or favourite) click on the first row of the track list
// to the first frame that shows it, and to the frame in which the server's
// answer has been applied (the row's buttons enabled again); and the bytes
// of one edit's answer as the page receives it.
//
//   server_edits_bench [--tracks N] [program]   (another build of the program to time)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/webdriver_client.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_edits.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "server_edits/library_shape.hpp"
#include "server_edits/load_average.hpp"
#include "track_count.hpp"
#include "webview/edit_row_script.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Drives the real program through WebDriver against a fake library server in this process and
// times single row edits. run starts the program with a throwaway home folder, saves the server's
// address and login through the page, reloads it, waits for the server's albums and opens the
// track list. Only then do the timed steps begin: alternating rating and favourite clicks, then
// direct rating calls that leave the row's buttons out. The times gather in vectors that stats_of
// and joined turn into the printed lines; a step that fails ends the run with 1.
constexpr int kClicks = 7;

// Puts the library server into the settings; the page starts over in server mode.
constexpr const char* kUseServer = R"JS(
  const [origin, user, password, done] = arguments;
  (async () => {
    const state = await window.__DUSKLANE__.invoke('bootstrap_cached_app_state', {});
    const settings = { ...state.bootstrap.settings, library_source: 'tessan_backend', tessan_backend_url: origin,
                       tessan_backend_username: user, tessan_backend_password: password };
    await window.__DUSKLANE__.invoke('save_settings', { settings });
    done(true);
  })().catch((error) => done(String(error)));
)JS";


// How long one rating call takes from the call to the parsed answer, without
// the page applying it, and the answer's size as JSON text (measured after).
constexpr const char* kAnswerSize = R"JS(
  const [path, rating, done] = arguments;
  const start = performance.now();
  window.__DUSKLANE__.invoke('set_track_rating', { path, rating }).then(
      (answer) => {
        const ms = performance.now() - start;
        done({ ms, bytes: JSON.stringify(answer).length });
      },
      (error) => done({ failed: String(error) }));
)JS";


// Only a JSON true ends the wait, so the scripts must answer with a boolean. A failed execute, as
// can happen while the page reloads, counts as "not yet". 60 seconds means 600 tries with 100 ms
// pauses; the time the scripts take comes on top.
std::optional<json> poll(e2e::WebDriverSession& session, const std::string& script, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    auto value = session.execute(script);
    if (value && *value == true) return *value;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "timed out waiting for: %s\n", script.c_str());
  return std::nullopt;
}

struct Stats {
  double median, max;
};
// Sorts its own copy, so the caller's vector stays in click order for joined. Seven values put the
// median at index 3; an even count gives the upper of the two middle values. The vector must not
// be empty.
Stats stats_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.back()};
}
// Drops the fraction, so 16.9 prints as 16, and leaves a space after the last value too, which is
// why the formats in run have no space before "ms".
std::string joined(const std::vector<double>& values) {
  std::string text;
  for (double v : values) text += std::to_string(static_cast<long>(v)) + " ";
  return text;
}

int run(const char* program, int tracks) {
  const fakes::FakeLibraryShape shape = bench::server_library_shape(tracks);
  char pattern[] = "/tmp/dlse-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  struct Cleanup {
    fs::path path;
    ~Cleanup() { fs::remove_all(path); }
  } cleanup{root};

  // Each of these three is built on the ones before it and destroyed in reverse order. The
  // folder's cleanup is declared earlier still, so it runs after the session and the server are
  // gone.
  fakes::FakeLibraryServer server;
  fakes::FakeServerLibrary library(server, shape, {});
  fakes::FakeServerEdits edits(server, library);

  auto started = e2e::WebDriverSession::start(
      program, {"--automation"},
      {{"HOME", (root / "home").string()}, {"XDG_DATA_HOME", (root / "home/.local/share").string()}});
  if (!started) {
    std::fprintf(stderr, "start the program: %s\n", started.error().full_text().c_str());
    return 1;
  }
  auto session = std::move(*started);
  if (!poll(*session, "return !!document.querySelector('.nav-item');", 60)) return 1;
  const auto used = session->execute_async(
      kUseServer, json::array({server.origin(), server.options().username, server.options().password}));
  // A rejected page call reaches the script's callback as error text, so an answer other than true
  // is a failure even though execute_async itself succeeded.
  if (!used || *used != true) {
    std::fprintf(stderr, "server settings: %s\n", used ? used->dump().c_str() : used.error().full_text().c_str());
    return 1;
  }
  (void)session->execute("location.reload();");
  // textContent joins the label and its count without a space, so 4000 albums are looked for as
  // "Albums4000". The count shows that the server's library has reached the page, not merely that
  // the page has loaded.
  const std::string tracks_shown =
      "return Array.from(document.querySelectorAll('.sidebar-browse-nav .nav-item'))"
      ".some((e) => e.textContent.includes('Albums" +
      std::to_string(shape.albums) + "'));";
  if (!poll(*session, tracks_shown, 180)) return 1;
  (void)session->execute(
      "Array.from(document.querySelectorAll('.nav-item'))"
      ".find((e) => e.textContent.includes('Tracks')).click();");
  if (!poll(*session, "return document.querySelectorAll('.track-list .track-row').length > 0;", 60)) return 1;
  // Lets the work of the first listing die down, which would otherwise be timed along with the
  // first click.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));

  const std::string load_before = bench::load_average();
  std::vector<double> rating_painted, rating_settled, favourite_painted, favourite_settled;
  for (int click = 0; click < 2 * kClicks; ++click) {
    const bool rating = click % 2 == 0;
    const auto edited = session->execute_async(bench::kEditRow, json::array({rating ? "rating" : "favourite", 60000}));
    // The script reads "shown" again after waiting for the answer, so an edit that the page took
    // back fails here, as does a script error, whose answer has no such key.
    if (!edited || !edited->is_object() || !edited->value("shown", false)) {
      std::fprintf(stderr, "row edit failed: %s\n",
                   edited ? edited->dump().c_str() : edited.error().full_text().c_str());
      return 1;
    }
    (rating ? rating_painted : favourite_painted).push_back(edited->at("painted").get<double>());
    (rating ? rating_settled : favourite_settled).push_back(edited->at("settled").get<double>());
  }
  std::vector<double> answered;
  double answer_bytes = 0;
  for (int call = 0; call < kClicks; ++call) {
    // The ratings run 1, 2, 3, 4, 5, 1, 2 over the seven calls, so no call repeats the rating of
    // the one before.
    const auto size = session->execute_async(kAnswerSize,
                                             json::array({"tessan-track:" + library.track_id(0, 0), 1 + call % 5}));
    if (!size || !size->is_object() || !size->contains("ms")) {
      std::fprintf(stderr, "rating call failed: %s\n", size ? size->dump().c_str() : size.error().full_text().c_str());
      return 1;
    }
    answered.push_back(size->at("ms").get<double>());
    answer_bytes = size->at("bytes").get<double>();
  }

  std::printf("library: %zu tracks on the fake library server; load average %s before, %s after\n",
              library.track_count(), load_before.c_str(), bench::load_average().c_str());
  const Stats rp = stats_of(rating_painted), rs = stats_of(rating_settled);
  std::printf("rating click -> row repainted:     %sms; median %.0f ms, max %.0f ms\n", joined(rating_painted).c_str(),
              rp.median, rp.max);
  std::printf("rating click -> answer applied:    %sms; median %.0f ms, max %.0f ms\n", joined(rating_settled).c_str(),
              rs.median, rs.max);
  // The underscore keeps this variable from hiding the fs namespace alias.
  const Stats fp = stats_of(favourite_painted), fs_ = stats_of(favourite_settled);
  std::printf("favourite click -> row repainted:  %sms; median %.0f ms, max %.0f ms\n",
              joined(favourite_painted).c_str(), fp.median, fp.max);
  std::printf("favourite click -> answer applied: %sms; median %.0f ms, max %.0f ms\n",
              joined(favourite_settled).c_str(), fs_.median, fs_.max);
  const Stats an = stats_of(answered);
  std::printf("rating call -> parsed answer:      %sms; median %.0f ms, max %.0f ms (%.1f MB of JSON once parsed)\n",
              joined(answered).c_str(), an.median, an.max, answer_bytes / 1e6);
  (void)session->close_window();
  return 0;
}

}  // namespace
}  // namespace dusklane

int main(int argc, char** argv) {
  // Must come before argv[1] is read, because it takes the option out of argv: with "--tracks 5000
  // ./other", argc drops from 4 to 2 and argv[1] becomes ./other.
  const int tracks = dusklane::bench::take_track_count(argc, argv);
  return dusklane::run(argc > 1 ? argv[1] : DUSKLANE_BINARY, tracks);
}
