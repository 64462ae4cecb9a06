/*
 * Serves an editable copy of a generated library: the bootstrap JSON is parsed once into a State,
 * edit requests change that copy, and the bootstrap route registered here dumps it as it then
 * stands. A request handler takes the State's lock, then, except for the bootstrap route, records
 * the request and checks for a refusal before its own change runs. Track edits reach the document
 * through an index of pointers, album edits through a search by title, playlist edits through the
 * playlists array. The public accessors read the same State under the same lock, so they can be
 * called while the server is answering.
 */
#include "fakes/server/fake_server_edits.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace dusklane::fakes {

using nlohmann::json;

// Shared by the route handlers and the public accessors. The member functions take no lock
// themselves: the caller must already hold `mutex`, which is not recursive.
struct FakeServerEdits::State {
  std::mutex mutex;
  json library;                         // the bootstrap answer, changed by every accepted edit
  // Raw pointers into the "tracks" array, valid only while that array keeps its elements in place.
  // Edits may assign fields of a track, but adding, removing or sorting tracks, or replacing
  // `library`, would leave these pointers dangling.
  std::map<std::string, json*> tracks;  // server id -> its track in `library`
  std::size_t albums = 0;
  // Only counts up, so the id of a deleted playlist is not given out again: after p1 and p2,
  // deleting p2 makes the next one p3.
  std::size_t next_playlist = 1;
  std::vector<ReceivedEdit> received;
  // (method, decoded path) -> (status, error text).
  std::map<std::pair<std::string, std::string>, std::pair<int, std::string>> refusals;

  std::optional<Reply> refusal(const RecordedRequest& request) {
    // Recording comes before the lookup, so a refused request is kept too. The record holds the
    // target as sent, while refusals match on the path.
    received.push_back({request.method, request.target, request.body});
    const auto found = refusals.find({request.method, request.path});
    if (found == refusals.end()) return std::nullopt;
    return Reply::json(found->second.first, json{{"error", found->second.second}}.dump());
  }

  // Takes the raw JSON value so that an id of the wrong type gives null just like an unknown one,
  // and handlers can answer both with 404.
  json* track(const json& id) {
    if (!id.is_string()) return nullptr;
    const auto found = tracks.find(id.get<std::string>());
    return found == tracks.end() ? nullptr : found->second;
  }

  // The pointer is good only until the playlists array next grows or shrinks, so use it under the
  // same lock and don't store it.
  json* playlist(const std::string& id) {
    for (json& playlist : library["playlists"]) {
      if (playlist["id"] == id) return &playlist;
    }
    return nullptr;
  }

  // The album index of "a{nnn}", or none.
  std::optional<std::size_t> album_index(const std::string& id) const {
    // With 30 albums, "a007" gives 7 and "a030" gives none. The fixed length limits usable ids to
    // albums 0 to 999.
    if (id.size() != 4 || id[0] != 'a') return std::nullopt;
    const std::size_t index = std::stoul(id.substr(1));
    if (index >= albums) return std::nullopt;
    return index;
  }

  // Tracks carry no album id, so they are matched by the generated title. This works as long as no
  // edit changes a track's "album" field. The result keeps the document's order, which within an
  // album is track order.
  std::vector<json*> album_tracks(std::size_t album) {
    std::vector<json*> found;
    const std::string title = FakeServerLibrary::album_title(album);
    for (json& track : library["library"]["tracks"]) {
      if (track["album"] == title) found.push_back(&track);
    }
    return found;
  }
};

namespace {

json parsed(const std::string& body) {
  // The `false` turns off parse exceptions; a body that is not JSON, an empty one included,
  // becomes a JSON null.
  json value = json::parse(body, nullptr, false);
  return value.is_discarded() ? json() : value;
}

Reply bad_request() { return Reply::json(400, R"({"error":"Bad request"})"); }

// Turns song ids into the form of the tracks' own "path" field: "t00102" becomes
// "tessan-track:t00102". Entries that are not strings are dropped, and ids are not checked against
// the library.
std::vector<std::string> references(const json& song_ids) {
  std::vector<std::string> paths;
  for (const json& id : song_ids) {
    if (id.is_string()) paths.push_back("tessan-track:" + id.get<std::string>());
  }
  return paths;
}

}  // namespace

FakeServerEdits::FakeServerEdits(FakeLibraryServer& server, const FakeServerLibrary& library)
    : state_(std::make_shared<State>()) {
  State& state = *state_;
  state.library = json::parse(library.bootstrap_json());
  state.albums = library.shape().albums;
  // The index is built only once the document sits in its final place on the heap; pointers into a
  // JSON value that was copied afterwards would refer to the wrong document.
  for (json& track : state.library["library"]["tracks"]) state.tracks[track["id"].get<std::string>()] = &track;

  // Handlers hold the State itself rather than `this`, so they stay usable if the server outlives
  // this object.
  std::shared_ptr<State> shared = state_;
  // Every handler: record, honour a refusal, then change the library.
  auto route = [&server, shared](std::string method, std::string pattern, auto change) {
    // The lock is held until `change` has built its reply, so each edit is seen whole or not at
    // all. A `change` must not call the public accessors, which would lock the same mutex again.
    server.on(method, pattern, [shared, change](const RecordedRequest& request, const RouteParams& params) {
      std::lock_guard lock(shared->mutex);
      if (auto refused = shared->refusal(request)) return *refused;
      return change(*shared, request, params);
    });
  };

  // Registered without `route`, so reloads are neither recorded in received() nor open to refusal.
  server.on("GET", "/api/tessan/desktop/bootstrap", [shared](const RecordedRequest&, const RouteParams&) {
    std::lock_guard lock(shared->mutex);
    return Reply::json(200, shared->library.dump());
  });

  route("POST", "/api/scrobble", [](State& s, const RecordedRequest& request, const RouteParams&) {
    json* track = s.track(parsed(request.body)["id"]);
    if (!track) return Reply::json(404, R"({"error":"Track not found"})");
    (*track)["play_count"] = track->value("play_count", 0) + 1;
    return Reply::empty(204);
  });
  route("POST", "/api/tracks/rating", [](State& s, const RecordedRequest& request, const RouteParams&) {
    const json body = parsed(request.body);
    json* track = s.track(body["id"]);
    // The track is looked up before the value is checked, so an unknown id with a bad rating gives
    // 404, not 400.
    if (!track) return Reply::json(404, R"({"error":"Track not found"})");
    if (!body["rating"].is_number_integer()) return bad_request();
    // Zero and negative ratings mean "no rating" and are stored as null; 4 is stored as 4. No
    // upper limit is applied.
    const int rating = body["rating"].get<int>();
    (*track)["rating"] = rating > 0 ? json(rating) : json();
    return Reply::empty(204);
  });
  route("POST", "/api/tracks/favorite", [](State& s, const RecordedRequest& request, const RouteParams&) {
    const json body = parsed(request.body);
    json* track = s.track(body["id"]);
    if (!track) return Reply::json(404, R"({"error":"Track not found"})");
    if (!body["starred"].is_boolean()) return bad_request();
    (*track)["is_favorite"] = body["starred"];
    return Reply::empty(204);
  });
  // A null "bpm" removes the override: the value becomes null and the flag false. Other values are
  // stored as sent with the flag true.
  route("POST", "/api/tracks/bpm", [](State& s, const RecordedRequest& request, const RouteParams&) {
    const json body = parsed(request.body);
    json* track = s.track(body["id"]);
    if (!track) return Reply::json(404, R"({"error":"Track not found"})");
    (*track)["bpm"] = body["bpm"];
    (*track)["bpm_overridden"] = !body["bpm"].is_null();
    return Reply::empty(204);
  });

  // The two album reads go through `route`, so they also appear in received() and can be refused.
  route("GET", "/api/albums", [](State& s, const RecordedRequest&, const RouteParams&) {
    json albums = json::array();
    for (std::size_t a = 0; a < s.albums; ++a) {
      const auto tracks = s.album_tracks(a);
      // The artist comes from the album's first track and is null for an album without tracks.
      albums.push_back({{"id", album_id(a)},
                        {"name", FakeServerLibrary::album_title(a)},
                        {"artist", tracks.empty() ? json() : (*tracks.front())["album_artist"]}});
    }
    return Reply::json(200, albums.dump());
  });
  route("GET", "/api/album/:id", [](State& s, const RecordedRequest&, const RouteParams& params) {
    const auto album = s.album_index(params.at("id"));
    if (!album) return Reply::json(404, R"({"error":"Album not found"})");
    json songs = json::array();
    for (json* track : s.album_tracks(*album)) songs.push_back({{"id", (*track)["id"]}, {"title", (*track)["title"]}});
    // The songs are nested as {"album":{"song":[...]}}.
    return Reply::json(200, json{{"album", {{"song", songs}}}}.dump());
  });
  // An album edit: the body's "id" names the album, `change` sets its tracks.
  const auto album_edit = [&route](std::string path, auto change) {
    // `route` is used by reference only while the constructor runs; the stored handler keeps its
    // own copy of `change`.
    route("POST", std::move(path), [change](State& s, const RecordedRequest& request, const RouteParams&) {
      const json body = parsed(request.body);
      const auto album = body["id"].is_string() ? s.album_index(body["id"].get<std::string>()) : std::nullopt;
      if (!album) return Reply::json(404, R"({"error":"Album not found"})");
      // An album has no record of its own here, so the edit is written to each of its tracks.
      for (json* track : s.album_tracks(*album)) change(*track, body);
      return Reply::empty(204);
    });
  };
  album_edit("/api/albums/genre", [](json& track, const json& body) {
    track["genre"] = body["genre"];
    track["primary_genre"] = nullptr;
  });
  album_edit("/api/albums/source-tags", [](json& track, const json& body) {
    track["source_tags"] = body["sourceTags"];
    // The flag is derived again from the new list on each edit: ["vinyl-rip","x"] gives true, []
    // gives false. Only an exact match counts.
    track["is_vinyl_rip"] = std::ranges::find(body["sourceTags"], json("vinyl-rip")) != body["sourceTags"].end();
  });

  route("POST", "/api/playlists", [](State& s, const RecordedRequest& request, const RouteParams&) {
    const json body = parsed(request.body);
    if (!body["name"].is_string() || !body["songIds"].is_array()) return bad_request();
    // The number is taken after the body has passed its checks, so a rejected request uses none
    // up.
    const std::string id = "p" + std::to_string(s.next_playlist++);
    // Both timestamps are constants, which keeps playlists_json() the same from run to run; later
    // updates leave them alone.
    s.library["playlists"].push_back({{"id", id},
                                      {"name", body["name"]},
                                      {"track_paths", references(body["songIds"])},
                                      {"rule", nullptr},
                                      {"created_at", "2026-01-01 00:00:00"},
                                      {"updated_at", "2026-01-01 00:00:00"}});
    // The reply is an array holding one object, such as [{"id":"p1"}].
    return Reply::json(201, json::array({{{"id", id}}}).dump());
  });
  route("DELETE", "/api/playlists/:id", [](State& s, const RecordedRequest&, const RouteParams& params) {
    json& playlists = s.library["playlists"];
    for (auto it = playlists.begin(); it != playlists.end(); ++it) {
      if ((*it)["id"] == params.at("id")) {
        // Erasing invalidates the iterator, so the loop has to end here.
        playlists.erase(it);
        return Reply::empty(204);
      }
    }
    return Reply::json(404, R"({"error":"Playlist not found"})");
  });
  // PATCH, and PUT for clients that fall back to it.
  const auto update = [](State& s, const RecordedRequest& request, const RouteParams& params) {
    json* playlist = s.playlist(params.at("id"));
    if (!playlist) return Reply::json(404, R"({"error":"Playlist not found"})");
    const json body = parsed(request.body);
    // Only the keys present are applied: a body with just "name" keeps the songs, while "songIds"
    // replaces the whole list rather than adding to it.
    if (body.contains("name")) (*playlist)["name"] = body["name"];
    if (body.contains("songIds")) (*playlist)["track_paths"] = references(body["songIds"]);
    return Reply::empty(204);
  };
  // Both methods share one handler but are refused separately, so refusing PATCH alone lets a test
  // drive a client into its PUT fallback.
  route("PATCH", "/api/playlists/:id", update);
  route("PUT", "/api/playlists/:id", update);
}

FakeServerEdits::~FakeServerEdits() = default;

// Pads to three digits: 7 gives "a007". The size test keeps the unsigned subtraction from wrapping
// for numbers of four digits or more.
std::string FakeServerEdits::album_id(std::size_t album) {
  std::string number = std::to_string(album);
  return "a" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
}

std::vector<ReceivedEdit> FakeServerEdits::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

void FakeServerEdits::refuse(const std::string& method, const std::string& path, int status, std::string error) {
  std::lock_guard lock(state_->mutex);
  // A refusal stays in force for every matching request until it is cleared or replaced by another
  // call for the same method and path.
  if (status == 0) {
    state_->refusals.erase({method, path});
  } else {
    state_->refusals[{method, path}] = {status, std::move(error)};
  }
}

std::string FakeServerEdits::track_json(const std::string& track_id) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->tracks.find(track_id);
  // An unknown id gives the JSON text null, so the caller can parse the result either way.
  return found == state_->tracks.end() ? "null" : found->second->dump();
}

std::string FakeServerEdits::playlists_json() const {
  std::lock_guard lock(state_->mutex);
  return state_->library["playlists"].dump();
}

}  // namespace dusklane::fakes
