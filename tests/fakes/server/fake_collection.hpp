#pragma once

// The physical collection and the desktop-state import of the fake library
// server, kept in memory:
//
//   FakeLibraryServer server;
//   FakeCollection collection(server);
//   collection.add_barcode_release("5012345678900", FakeCollection::release_json("d100", "Blue", "Lane"));
//   ... the program lists, creates, reads, updates and looks up ...
//   collection.items();        // what the server holds now (JSON texts)
//   collection.import_count(); // how many uploads arrived
//
// Routes: GET and POST /api/tessan/collection/items, GET and PATCH
// /api/tessan/collection/items/{id}, POST .../barcode/lookup and
// .../discogs-release/lookup, POST /api/tessan/import/desktop-state.
//
// The routes check what a real server checks and answer 400 with
// {"error": ...} otherwise: the list needs a numeric `limit` and filters
// from their enumerations; a payload needs `release`, `ownedFormat` and
// `archiveStatus`; a barcode holds only digits. An unknown item is 404.
//
// The import applies an upload the way the server does: every row is keyed
// (playlists by id, track rows by their path after the root mappings, caches
// by name or key, the session is one), so a second upload of the same state
// replaces rows and doubles nothing.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/server/fake_library_server.hpp"

namespace dusklane::fakes {

class FakeCollection {
 public:
  explicit FakeCollection(FakeLibraryServer& server);
  ~FakeCollection();
  FakeCollection(const FakeCollection&) = delete;
  FakeCollection& operator=(const FakeCollection&) = delete;

  // A release candidate as the lookups answer it (JSON text).
  static std::string release_json(const std::string& source_id, const std::string& title, const std::string& artist,
                                  const std::string& source = "discogs");

  // Stores an item made from `payload_json` (a create body) as if created
  // earlier, under `id`; returns the stored item (JSON text).
  std::string add_item(const std::string& id, const std::string& payload_json);
  // Forgets an item, as another device deleting it would.
  void remove_item(const std::string& id);
  // The items held, oldest first (JSON texts), and one of them.
  std::vector<std::string> items() const;
  std::optional<std::string> item(const std::string& id) const;

  // What the barcode lookup finds for `barcode` (a candidate's JSON text);
  // other barcodes find nothing.
  void add_barcode_release(const std::string& barcode, const std::string& candidate_json);
  // What the release lookup finds for a reference naming `release_id`
  // ("123", "r123", "[r123]" or a release page address).
  void add_discogs_release(const std::string& release_id, const std::string& candidate_json);
  // The lookup bodies that arrived, in order (JSON texts).
  std::vector<std::string> lookup_bodies() const;

  // The server's own tracks, for counting what an import finds; until set,
  // every translated track path counts as found.
  void set_server_track_paths(std::set<std::string> paths);
  std::size_t import_count() const;
  // The body of the last upload (JSON text), none before the first.
  std::optional<std::string> last_import_body() const;
  // The server's state after the imports.
  std::size_t imported_playlist_count() const;
  // A playlist's name and translated track paths as a JSON text.
  std::optional<std::string> imported_playlist(const std::string& id) const;
  std::size_t imported_track_state_count() const;
  // A track's state under its server path as a JSON text.
  std::optional<std::string> imported_track_state(const std::string& server_path) const;
  std::size_t imported_override_count() const;
  std::size_t imported_loudness_count() const;
  std::size_t imported_cache_row_count() const;  // artist images and infos, album infos, primary genres
  bool imported_session() const;

 private:
  struct State;
  void install(FakeLibraryServer& server);
  // Runs `read` on the state under its lock.
  template <class Read>
  auto locked(Read&& read) const;

  std::unique_ptr<State> state_;
};

}  // namespace dusklane::fakes
