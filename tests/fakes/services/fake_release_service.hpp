#pragma once

// A stand-in for MusicBrainz's release search and release lookup, on
// 127.0.0.1 (an ephemeral port), for the album-metadata refresh. Releases are
// described as values and served as lookup documents; a search answers the
// hits registered for its exact query text (none for any other). Answers can
// be queued ahead of the usual ones (a 429 twice, then the release), and
// every request target is recorded as it was sent.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "info/services/endpoints.hpp"

namespace httplib {
class Server;
}

namespace dusklane::fakes {

struct FakeReleaseTrack {
  std::string title;
  std::optional<long long> length_ms;
  std::optional<std::string> artist;  // the track's own credit
};

struct FakeRelease {
  std::string id;
  std::string title;
  std::optional<std::string> artist;  // the release's credit
  std::optional<std::string> date;
  std::optional<std::string> release_group;
  std::vector<std::vector<FakeReleaseTrack>> media;  // medium positions 1, 2, ...
};

// The release as a lookup with recordings and artist credits answers it;
// recording ids are "rec-{id}-{disc}-{position}", track ids "trk-{id}-{disc}-{position}".
std::string release_document(const FakeRelease& release);

struct FakeSearchHit {
  std::string id;
  int score = 100;
};

struct FakeAnswer {
  int status = 200;
  std::string body;
};

class FakeReleaseService {
 public:
  FakeReleaseService();
  ~FakeReleaseService();
  FakeReleaseService(const FakeReleaseService&) = delete;
  FakeReleaseService& operator=(const FakeReleaseService&) = delete;

  std::string origin() const;
  // This service as MusicBrainz; the other services point nowhere.
  info::ServiceEndpoints endpoints(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

  void add_release(const FakeRelease& release);
  void add_release_document(const std::string& id, std::string document);
  // `query` as the service reads it, e.g. release:"Blue Train" AND artist:"Nina".
  void add_search(const std::string& query, std::vector<FakeSearchHit> hits);
  // Given, in turn, to the next requests whose target starts with `prefix`.
  void queue_answers(const std::string& prefix, std::vector<FakeAnswer> answers);

  std::vector<std::string> targets() const;
  // The decoded query text of each search, in order.
  std::vector<std::string> searches() const;
  // The ids looked up, in order.
  std::vector<std::string> lookups() const;

 private:
  struct Queued {
    std::string prefix;
    FakeAnswer answer;
  };

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> releases_;  // id, document
  std::vector<std::pair<std::string, std::string>> searches_;  // query, answer
  std::vector<Queued> queued_;
  std::vector<std::string> targets_;
  std::vector<std::string> search_log_;
  std::vector<std::string> lookup_log_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace dusklane::fakes
