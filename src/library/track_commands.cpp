// What the listener does with one track: plays, ratings and favourites.

#include "db/track_state.hpp"
#include "library/command_support.hpp"

namespace dusklane::library {

// The edit names this path as the track state it touches and is given the store call to run. The
// lambda borrows both arguments, so it has to run before this function returns.
TextResult<void> record_play(const std::filesystem::path& db_path, const std::string& path) {
  return as_text(
      LoadedLibrary::of(db_path)->edit({.track_state = {path}}, [&] { return db::record_play(db_path, path); }));
}

// An empty rating goes to the store as it is, and no range is checked here.
TextResult<BootstrapPayload> set_track_rating(const std::filesystem::path& db_path, const std::string& path,
                                              std::optional<std::int64_t> rating) {
  return edit_then_bootstrap(db_path, {.track_state = {path}},
                             [&] { return db::set_track_rating(db_path, path, rating); });
}

TextResult<BootstrapPayload> set_track_favorite(const std::filesystem::path& db_path, const std::string& path,
                                                bool favorite) {
  return edit_then_bootstrap(db_path, {.track_state = {path}},
                             [&] { return db::set_track_favorite(db_path, path, favorite); });
}

}  // namespace dusklane::library
