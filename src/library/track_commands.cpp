// What the listener does with one track: plays, ratings and favourites.

#include "db/track_state.hpp"
#include "library/command_support.hpp"

namespace dusklane::library {

CommandResult<void> record_play(const std::filesystem::path& db_path, const std::string& path) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (is_server_mode(*settings)) return std::unexpected(std::string(kBackendEditUnavailable));
  return answer(db::record_play(db_path, path));
}

CommandResult<BootstrapPayload> set_track_rating(const std::filesystem::path& db_path, const std::string& path,
                                                 std::optional<std::int64_t> rating) {
  return edit_then_bootstrap(db_path, [&] { return db::set_track_rating(db_path, path, rating); });
}

CommandResult<BootstrapPayload> set_track_favorite(const std::filesystem::path& db_path, const std::string& path,
                                                   bool favorite) {
  return edit_then_bootstrap(db_path, [&] { return db::set_track_favorite(db_path, path, favorite); });
}

}  // namespace dusklane::library
