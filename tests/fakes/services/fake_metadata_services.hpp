#pragma once

// Stand-ins for MusicBrainz, Wikipedia and Wikidata, each an HTTP server on
// 127.0.0.1 (an ephemeral port). A service answers a GET from its fixture
// file (fixtures/<service>.json: an object from request target, query
// included and encoded exactly as the program must send it, to the answer
// body), 404 for any other target. Every request is recorded with the time
// it arrived. A fault set on a target prefix changes the answer: another
// status, body, type or headers, or a delay before it.
//
// Wikipedia serves every language under "/{lang}", so the endpoints' origin
// template is "http://127.0.0.1:port/{lang}".

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "info/services/endpoints.hpp"

namespace httplib {
class Server;
}

namespace dusklane::fakes {

struct ServiceRequest {
  std::string target;  // as sent, query included
  std::string user_agent;
  std::chrono::steady_clock::time_point arrived;
};

struct ServiceFault {
  std::optional<int> status;
  std::optional<std::string> body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
};

class FakeService {
 public:
  explicit FakeService(const std::string& fixture_name);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  std::string origin() const;
  std::vector<ServiceRequest> requests() const;
  // Requests whose target starts with `prefix`.
  std::size_t count(const std::string& prefix) const;

  // Applies to every target that starts with `prefix` (the longest prefix wins).
  void set_fault(const std::string& prefix, ServiceFault fault);
  void clear_faults();

 private:
  std::map<std::string, std::string> fixtures_;
  mutable std::mutex mutex_;
  std::vector<ServiceRequest> requests_;
  std::map<std::string, ServiceFault> faults_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

struct FakeMetadataServices {
  FakeService musicbrainz{"musicbrainz"};
  FakeService wikipedia{"wikipedia"};
  FakeService wikidata{"wikidata"};

  // Addresses for the program; Commons and the MusicBrainz web site are only
  // written into answers, never asked, so they stay https.
  info::ServiceEndpoints endpoints(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const {
    return info::ServiceEndpoints{
        .musicbrainz = musicbrainz.origin(),
        .musicbrainz_site = "https://musicbrainz.test",
        .wikipedia = wikipedia.origin() + "/{lang}",
        .wikidata = wikidata.origin(),
        .commons = "https://commons.test",
        .timeout = timeout,
    };
  }
};

}  // namespace dusklane::fakes
