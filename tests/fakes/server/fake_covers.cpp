/*
 * Keeps cover pictures in a map that the route's handler and the setter share under one mutex, so
 * a picture can be added or replaced while the server is already running and answering requests.
 */
#include "fakes/server/fake_covers.hpp"

#include <utility>

namespace dusklane::fakes {

FakeCovers::FakeCovers(FakeLibraryServer& server) {
  server.on("GET", "/api/cover-art/:id", [shared = shared_](const RecordedRequest&, const RouteParams& params) {
    const std::lock_guard lock(shared->mutex);
    const auto cover = shared->covers.find(params.at("id"));
    if (cover == shared->covers.end()) return Reply::json(404, R"({"error":"no cover"})");
    return cover->second;
  });
}

void FakeCovers::set(const std::string& id, std::string bytes, std::string content_type) {
  const std::lock_guard lock(shared_->mutex);
  shared_->covers[id] = Reply{200, std::move(bytes), std::move(content_type)};
}

}  // namespace dusklane::fakes
