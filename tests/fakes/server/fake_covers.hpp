#pragma once

// Track covers on the fake library server: GET /api/cover-art/:id answers
// the picture stored for that id (the id as the route decodes it), 404 for
// any other. Faults are the server's knobs on "/api/cover-art/<id>".

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "fakes/server/fake_library_server.hpp"

namespace dusklane::fakes {

class FakeCovers {
 public:
  // Installs the route on `server`; the route shares the covers, so either
  // may go first.
  explicit FakeCovers(FakeLibraryServer& server);

  // The answer for `id`: the bytes with that Content-Type ("" sends none).
  void set(const std::string& id, std::string bytes, std::string content_type);

 private:
  struct Shared {
    std::mutex mutex;
    std::map<std::string, Reply> covers;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace dusklane::fakes
