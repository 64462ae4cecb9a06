// Where the time of one server rating goes before its answer reaches the
// page, over the library of server_edits_bench (50,000 tracks or --tracks N) on the fake
// library server: the rating request, the status probe, the library's
// transfer (and, apart, how long the fake server takes to write it), its
// parse and ordering, the cached copy, the saved session, the
// page's JSON and the shaping of that JSON into the few records the page
// does not hold yet. Then the same rating as the command runs it, whole.
// Each phase prints its page faults as well: the program maps large blocks
// afresh and hands freed pages back after an answer, as it does here.
//
//   edit_phases_bench [--tracks N] [edits]

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/library_answers.hpp"
#include "db/backend_cache.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_edits.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "json/json.hpp"
#include "net/http/backend_clients.hpp"
#include "platform/memory_settings.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "server/backend_access.hpp"
#include "server/credentials.hpp"
#include "server/edit_target.hpp"
#include "server/library_load.hpp"
#include "server/routes.hpp"
#include "server/status_probe.hpp"
#include "server/track_operations.hpp"
#include "server_edits/library_shape.hpp"
#include "server_edits/load_average.hpp"
#include "track_count.hpp"
#include "shell/record_deltas.hpp"

namespace dusklane::server {
namespace {

using Clock = std::chrono::steady_clock;

std::string failure_text(const Error& error) { return error.full_text(); }

// The value of a result that must hold one; otherwise the benchmark ends.
template <class Answer>
auto must(Answer answer, const char* what) {
  if (!answer) {
    std::fprintf(stderr, "%s failed: %s\n", what, failure_text(answer.error()).c_str());
    std::exit(1);
  }
  if constexpr (!std::is_void_v<typename Answer::value_type>) return std::move(*answer);
}

// Page faults of this thread so far: where memory is mapped afresh for
// every answer, they cost more than the work that touches it.
long page_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Named phases in the order first timed, each with its times in ms and the
// page faults taken meanwhile.
class Phases {
 public:
  template <class Work>
  auto time(const std::string& name, Work&& work) {
    struct Note {
      Phases& phases;
      const std::string& name;
      Clock::time_point start = Clock::now();
      long faults = page_faults();
      ~Note() {
        phases.add(name, std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                   page_faults() - faults);
      }
    } note{*this, name};
    return work();
  }
  void add(const std::string& name, double ms, long faults) {
    if (!times_.contains(name)) order_.push_back(name);
    times_[name].push_back(ms);
    faults_[name].push_back(faults);
  }
  void print() const {
    for (const std::string& name : order_) {
      std::vector<double> values = times_.at(name);
      std::vector<long> faults = faults_.at(name);
      std::sort(values.begin(), values.end());
      std::sort(faults.begin(), faults.end());
      std::printf("  %-52s median %7.1f ms  (min %.1f, max %.1f); %6ld page faults\n", name.c_str(),
                  values[values.size() / 2], values.front(), values.back(), faults[faults.size() / 2]);
    }
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<long>> faults_;
};

int run(int tracks, int edits) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("dusklane-edit-phases-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{folder};
  secret::MemorySecretStore secrets;
  // The program's own allocator settings: large blocks are mapped afresh.
  memory::return_large_blocks_when_freed();

  fakes::FakeLibraryServer server;
  fakes::FakeServerLibrary library(server, bench::server_library_shape(tracks), {});
  fakes::FakeServerEdits fake_edits(server, library);
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = server.origin();
  settings.tessan_backend_username = server.options().username;
  settings.tessan_backend_password = server.options().password;
  const std::filesystem::path db_path = folder / "library.sqlite";
  must(db::init_database(db_path, secrets), "init_database");

  const EditClients clients = must(default_edit_clients(), "clients");
  const EditTarget target = must(EditTarget::open(settings, clients), "edit target");
  const std::string origin = *settings.tessan_backend_url;
  const net::http::Credentials credentials = backend_credentials(settings);
  const net::http::BackendTarget library_target{clients.library, credentials, origin};
  const std::string reference = "tessan-track:" + fakes::FakeServerLibrary::track_id(0, 0);
  // The fake server's own copy, to time its writing apart from the transfer.
  const nlohmann::json server_library = nlohmann::json::parse(library.bootstrap_json());

  // The records of the last read, as the program keeps them.
  TrackReuse reuse;
  must(load_backend_bootstrap(settings, &reuse), "first read");
  // The page holds the list of a first full answer, as after its start.
  shell::RecordDeltas deltas;
  std::uint64_t held = 0;
  const auto shape_for_page = [&](shell::JsonAnswer page_json) {
    auto shaped = deltas.shape(std::move(page_json), held);
    held = shaped.list;
    return shaped;
  };
  shape_for_page(library_answer(must(load_backend_bootstrap(settings), "first load")));

  std::printf("library: %zu tracks on the fake library server; load %s\n", library.track_count(),
              bench::load_average().c_str());
  Phases phases;
  std::size_t answer_bytes = 0, page_bytes = 0, sent_bytes = 0;
  for (int edit = 0; edit < edits; ++edit) {
    const auto start = Clock::now();
    const long faults = page_faults();
    phases.time("rating request", [&] { must(send_backend_track_rating(target, reference, 1 + edit % 5), "rating"); });
    phases.time("status probe", [&] { return must(fetch_backend_status(origin, settings, clients.probe), "probe"); });
    const std::string body = phases.time("library transfer (server builds it, sends it)", [&] {
      auto response = must(net::http::send_backend_request(library_target, net::http::Method::get, routes::bootstrap),
                           "bootstrap request");
      return must(net::http::read_success_body(std::move(response), routes::bootstrap), "bootstrap body");
    });
    answer_bytes = body.size();
    phases.time("  of which the fake server writes its answer", [&] { return server_library.dump(); });
    phases.time("library parse, every record",
                [&] { return must(json::from_json_text<RawDesktopBootstrap>(body), "parse"); });
    RawDesktopBootstrap answer = phases.time("library parse, unchanged records taken from the last",
                                             [&] { return must(read_desktop_bootstrap(body, reuse), "parse"); });
    phases.time("library order", [&] { normalize_backend_bootstrap(answer); });
    BootstrapPayload payload{settings,
                             {std::move(answer.library.tracks.list), answer.library.track_count,
                              answer.library.album_count, answer.library.artist_count},
                             std::move(answer.source_tag_options),
                             std::move(answer.playlists),
                             std::move(answer.playback_session),
                             std::move(answer.library_change)};
    phases.time("cached copy: its text (the answer waits for it)", [&] { return json::to_json(payload); });
    phases.time("cached copy: text and write (now after the answer)",
                [&] { must(db::save_backend_bootstrap_cache(db_path, payload), "cache"); });
    phases.time("session saved",
                [&] { return must(db::save_playback_session(db_path, payload.playback_session), "session"); });
    shell::JsonAnswer page_json = phases.time("page JSON", [&] { return library_answer(payload); });
    page_bytes = page_json.text.size();
    const auto shaped = phases.time("changed records for the page",
                                    [&] { return shape_for_page(std::move(page_json)); });
    sent_bytes = shaped.text.size();
    phases.add("all phases", std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
               page_faults() - faults);
  }
  std::printf("phases of one rating (%d edits; answer %.1f MB, page JSON %.1f MB, sent to the page %.1f kB):\n", edits,
              answer_bytes / 1e6, page_bytes / 1e6, sent_bytes / 1e3);
  phases.print();

  // The command's own path: the access object, then the page's JSON and its shaping.
  BackendLibraryAccess access(db_path, settings, {}, LoadCoordination{.reuse = std::make_shared<TrackReuse>()});
  Phases whole;
  for (int edit = 0; edit < edits; ++edit) {
    const auto start = Clock::now();
    const long faults = page_faults();
    BootstrapPayload answered = whole.time(
        "set_track_rating", [&] { return must(access.set_track_rating(reference, 1 + edit % 5), "command"); });
    shell::JsonAnswer page_json = whole.time("page JSON", [&] { return library_answer(std::move(answered)); });
    whole.time("changed records for the page", [&] { return shape_for_page(std::move(page_json)); });
    whole.add("answer ready for the page", std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
              page_faults() - faults);
    // As the program does once an answer is on its way, and between two
    // clicks the cached copy written after the answer is on the disk.
    answered = {};
    memory::return_free_heap_pages();
    db::wait_for_backend_bootstrap_cache_writes();
  }
  std::printf("the command, whole (%d edits, each once the last one's cached copy is written):\n", edits);
  whole.print();
  std::printf("load at the end: %s\n", bench::load_average().c_str());
  return 0;
}

}  // namespace
}  // namespace dusklane::server

int main(int argc, char** argv) {
  const int tracks = dusklane::bench::take_track_count(argc, argv);
  return dusklane::server::run(tracks, argc > 1 ? std::max(1, std::atoi(argv[1])) : 7);
}
