#pragma once

// The library server's edit routes for a FakeServerLibrary: play records,
// ratings, favourites, BPM values, playlists and album genres and source
// tags. Each accepted edit changes the library the fake serves, so the
// program's reload after an edit shows it, and is kept in a record of what
// the server received (method, path as sent, body).
//
//   FakeLibraryServer server;
//   FakeServerLibrary library(server, shape, audio);
//   FakeServerEdits edits(server, library);
//   ... edits.received() ...
//
// Albums are listed by GET /api/albums as "a{album:03}" with the library's
// titles and artists; GET /api/album/{id} lists their songs. A refusal set
// with refuse() answers that route with an error and changes nothing.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_library.hpp"

namespace dusklane::fakes {

struct ReceivedEdit {
  std::string method;
  std::string target;  // path (still percent-encoded) with its query
  std::string body;
};

class FakeServerEdits {
 public:
  FakeServerEdits(FakeLibraryServer& server, const FakeServerLibrary& library);
  ~FakeServerEdits();
  FakeServerEdits(const FakeServerEdits&) = delete;
  FakeServerEdits& operator=(const FakeServerEdits&) = delete;

  static std::string album_id(std::size_t album);

  // The edit requests received so far, in arrival order (refused ones too).
  std::vector<ReceivedEdit> received() const;

  // Answers requests to `path` (decoded, no query) for `method` with
  // `status` and a JSON error body, without applying them; status 0 clears.
  void refuse(const std::string& method, const std::string& path, int status, std::string error = "Refused");

  // The served library's current state, for checks (JSON text).
  std::string track_json(const std::string& track_id) const;
  std::string playlists_json() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace dusklane::fakes
