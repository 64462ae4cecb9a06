/*
 * Serves an artist list, the artists' pictures and a route that changes them, on a server the
 * caller provides. An upload lands in a map of manual pictures keyed by artist name, and the list
 * and picture routes both ask current_picture, so a change shows in the next request. The artists
 * stay fixed after construction and are read without a lock; the manual pictures and recorded
 * bodies share one mutex. The handlers capture this, so the object must outlive the last request
 * the server handles.
 */
#include "fakes/server/fake_artist_images.hpp"

#include <nlohmann/json.hpp>

#include "platform/encoding.hpp"

namespace dusklane::fakes {
namespace {

using nlohmann::json;

// Called with ":id" this gives the route pattern, and with a real id the address put into the
// list, so the two cannot drift apart.
std::string picture_route(const std::string& id) { return "/api/tessan/artist-image/" + id; }

}  // namespace

FakeArtistImages::FakeArtistImages(FakeLibraryServer& server, std::vector<FakeArtist> artists)
    : artists_(std::move(artists)) {
  server.on("GET", "/api/artists", [this](const RecordedRequest&, const RouteParams&) {
    json list = json::array();
    for (const FakeArtist& artist : artists_) {
      json entry = {{"id", artist.id}, {"name", artist.name}};
      // An artist with neither picture gets no artistImageUrl key at all, rather than a null one.
      if (current_picture(artist)) entry["artistImageUrl"] = picture_route(artist.id);
      list.push_back(std::move(entry));
    }
    return Reply::json(200, list.dump());
  });
  server.on("GET", picture_route(":id"), [this](const RecordedRequest&, const RouteParams& params) {
    // An unknown id and an artist without a picture end in the same 404.
    const FakeArtist* artist = find_by_id(params.at("id"));
    const std::optional<FakePicture> picture = artist ? current_picture(*artist) : std::nullopt;
    if (!picture) return Reply::json(404, R"({"error":"No picture"})");
    return Reply{200, picture->bytes, picture->content_type};
  });
  server.on("POST", "/api/tessan/desktop/artist-image", [this](const RecordedRequest& request, const RouteParams&) {
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
    // fails the next check.
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) {
      return Reply::json(400, R"({"error":"A name is required"})");
    }
    const std::string name = body["name"];
    std::lock_guard lock(mutex_);
    // Bodies without a usable name never get here, while one refused later for its picture is
    // still recorded.
    bodies_.push_back(request.body);
    // Clearing runs before setting, so a request with both flags ends with the new picture in
    // place.
    if (body.value("clearManual", false)) manual_.erase(name);
    if (body.value("isManual", false)) {
      const std::optional<std::string> bytes = body["dataBase64"].is_string()
                                                   ? encoding::base64_decode(body["dataBase64"].get<std::string>())
                                                   : std::nullopt;
      if (!bytes || !body["contentType"].is_string()) return Reply::json(400, R"({"error":"Bad picture"})");
      manual_[name] = FakePicture{*bytes, body["contentType"]};
    }
    return Reply::empty(204);
  });
}

std::optional<FakePicture> FakeArtistImages::manual_picture(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = manual_.find(name);
  if (found == manual_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> FakeArtistImages::change_bodies() const {
  std::lock_guard lock(mutex_);
  return bodies_;
}

// The pointer leads into artists_, and stays valid because that list never changes after
// construction.
const FakeArtist* FakeArtistImages::find_by_id(const std::string& id) const {
  for (const FakeArtist& artist : artists_) {
    if (artist.id == id) return &artist;
  }
  return nullptr;
}

std::optional<FakePicture> FakeArtistImages::current_picture(const FakeArtist& artist) const {
  // This takes the mutex itself, so a caller must not hold it already. The result is a copy and
  // can be used after the unlock.
  std::lock_guard lock(mutex_);
  // The manual picture wins over the automatic one. Lookup is by name, so artists of the same name
  // share a manual picture.
  if (const auto manual = manual_.find(artist.name); manual != manual_.end()) return manual->second;
  return artist.automatic;
}

}  // namespace dusklane::fakes
