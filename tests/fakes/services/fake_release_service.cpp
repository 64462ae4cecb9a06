/*
 * Runs an HTTP server on a loopback port and answers release searches and lookups from what a test
 * has registered. The constructor installs one GET handler, binds a port and starts a listening
 * thread, which the destructor stops and joins. The handler runs on the server's worker threads
 * while the test adds answers or reads the logs, so both sides lock the same mutex. A request is
 * logged first, then offered to the queued answers, then to the registered searches or releases. A
 * search that matches nothing gets an empty list, other unmatched targets a 404.
 */
#include "fakes/services/fake_release_service.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace dusklane::fakes {
namespace {

using nlohmann::json;

constexpr std::string_view kSearchPath = "/ws/2/release/";
constexpr std::string_view kLookupQuery = "?inc=recordings+artist-credits&fmt=json";

// The outer level is forced to an array; the pairs inside become an object, giving [{"name": ...,
// "joinphrase": ""}].
json credit(const std::string& name) { return json::array({{{"name", name}, {"joinphrase", ""}}}); }

}  // namespace

// Positions count from 1 while the vectors count from 0: the first track of the second medium of
// release "r1" gets the ids "rec-r1-2-1" and "trk-r1-2-1".
std::string release_document(const FakeRelease& release) {
  json media = json::array();
  for (std::size_t m = 0; m < release.media.size(); ++m) {
    const std::string disc = std::to_string(m + 1);
    json tracks = json::array();
    for (std::size_t t = 0; t < release.media[m].size(); ++t) {
      const FakeReleaseTrack& track = release.media[m][t];
      const std::string position = std::to_string(t + 1);
      json recording = {{"id", "rec-" + release.id + "-" + disc + "-" + position}, {"title", track.title}};
      json entry = {{"id", "trk-" + release.id + "-" + disc + "-" + position},
                    {"position", t + 1},
                    {"number", position},
                    {"title", track.title},
                    {"recording", recording}};
      // An unset optional leaves its key out of the document instead of writing null.
      if (track.length_ms) entry["length"] = *track.length_ms;
      if (track.artist) entry["artist-credit"] = credit(*track.artist);
      tracks.push_back(std::move(entry));
    }
    media.push_back({{"position", m + 1}, {"format", "CD"}, {"tracks", std::move(tracks)}});
  }
  json document = {{"id", release.id}, {"title", release.title}, {"media", std::move(media)}};
  if (release.artist) document["artist-credit"] = credit(*release.artist);
  if (release.date) document["date"] = *release.date;
  if (release.release_group) document["release-group"] = {{"id", *release.release_group}};
  return document.dump();
}

FakeReleaseService::FakeReleaseService() : server_(std::make_unique<httplib::Server>()) {
  // The server takes ownership of the queue returned here, so the raw new has an owner.
  server_->new_task_queue = [] { return new httplib::ThreadPool(4); };
  // In seconds. An idle kept-open connection holds one of the four workers until this runs out.
  server_->set_keep_alive_timeout(1);
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    // Held for the whole request, so requests are answered one at a time and the logs keep the
    // order in which queued answers were used up.
    std::lock_guard lock(mutex_);
    targets_.push_back(request.target);
    const bool search = request.path == kSearchPath;
    if (search) search_log_.push_back(request.get_param_value("query"));
    else if (request.path.starts_with(kSearchPath)) lookup_log_.push_back(request.path.substr(kSearchPath.size()));

    // The first queued entry whose prefix fits is used once and removed; entries for other
    // prefixes keep their place. The return after erase matters, because erase invalidates the
    // iterator.
    for (auto queued = queued_.begin(); queued != queued_.end(); ++queued) {
      if (!request.target.starts_with(queued->prefix)) continue;
      response.status = queued->answer.status;
      response.set_content(queued->answer.body, "application/json");
      queued_.erase(queued);
      return;
    }
    if (search) {
      std::string answer = R"({"created":"2024-01-01T00:00:00Z","count":0,"offset":0,"releases":[]})";
      // The loop has no break, so the last answer registered for a query wins.
      for (const auto& [query, hits] : searches_) {
        if (query == request.get_param_value("query")) answer = hits;
      }
      response.set_content(answer, "application/json");
      return;
    }
    // A lookup must ask for recordings and credits exactly as the refresh reads them.
    for (const auto& [id, document] : releases_) {
      // The whole target is compared, query order and encoding included. Here the first document
      // registered under an id wins.
      if (request.target == std::string(kSearchPath) + id + std::string(kLookupQuery)) {
        response.set_content(document, "application/json");
        return;
      }
    }
    response.status = 404;
    response.set_content(R"({"error":"Not Found"})", "application/json");
  });
  // Bound before the thread starts, so the port is known once the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("the fake release service cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits for the server to run, for at most 1000 × 5 ms = 5 s.
  for (int i = 0; i < 1000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeReleaseService::~FakeReleaseService() {
  // Stopping ends the listen call in the thread; without it the join would wait on.
  server_->stop();
  thread_.join();
}

std::string FakeReleaseService::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

info::ServiceEndpoints FakeReleaseService::endpoints(std::chrono::milliseconds timeout) const {
  return info::ServiceEndpoints{
      .musicbrainz = origin(),
      .musicbrainz_site = "https://musicbrainz.test",
      .wikipedia = "http://127.0.0.1:9/{lang}",
      .wikidata = "http://127.0.0.1:9",
      .commons = "https://commons.test",
      .timeout = timeout,
  };
}

void FakeReleaseService::add_release(const FakeRelease& release) {
  add_release_document(release.id, release_document(release));
}

void FakeReleaseService::add_release_document(const std::string& id, std::string document) {
  std::lock_guard lock(mutex_);
  releases_.emplace_back(id, std::move(document));
}

void FakeReleaseService::add_search(const std::string& query, std::vector<FakeSearchHit> hits) {
  json releases = json::array();
  for (const FakeSearchHit& hit : hits) releases.push_back({{"id", hit.id}, {"score", hit.score}});
  const json answer = {{"count", hits.size()}, {"offset", 0}, {"releases", std::move(releases)}};
  std::lock_guard lock(mutex_);
  searches_.emplace_back(query, answer.dump());
}

void FakeReleaseService::queue_answers(const std::string& prefix, std::vector<FakeAnswer> answers) {
  std::lock_guard lock(mutex_);
  // One entry per answer, appended, so several calls for the same prefix are served in call order.
  for (FakeAnswer& answer : answers) queued_.push_back({prefix, std::move(answer)});
}

std::vector<std::string> FakeReleaseService::targets() const {
  // The copy is made under the lock, as a worker may be appending at the same time.
  std::lock_guard lock(mutex_);
  return targets_;
}

std::vector<std::string> FakeReleaseService::searches() const {
  std::lock_guard lock(mutex_);
  return search_log_;
}

std::vector<std::string> FakeReleaseService::lookups() const {
  std::lock_guard lock(mutex_);
  return lookup_log_;
}

}  // namespace dusklane::fakes
