#include "app/settings_commands.hpp"

#include <type_traits>

#include "app/library_choice.hpp"
#include "db/settings.hpp"
#include "mpv/commands.hpp"
#include "platform/text.hpp"

namespace dusklane {
namespace {

bool present_and_not_blank(const std::optional<std::string>& value) { return value && !text::is_blank(*value); }

// A store result as the page sees it: an error becomes its text.
}  // namespace

TextResult<AppSettings> load_settings_for_current_mode(const std::filesystem::path& db_path) {
  return as_text(db::load_settings(db_path));
}

bool player_authorization_must_be_dropped(const AppSettings& previous, const AppSettings& next) {
  const bool keep = previous.library_source == LibrarySource::tessan_backend &&
                    next.library_source == LibrarySource::tessan_backend &&
                    previous.tessan_backend_url == next.tessan_backend_url &&
                    previous.tessan_backend_username == next.tessan_backend_username &&
                    previous.tessan_backend_password == next.tessan_backend_password &&
                    present_and_not_blank(next.tessan_backend_username) &&
                    present_and_not_blank(next.tessan_backend_password);
  return !keep;
}

TextResult<AppSettings> save_settings(const AppSettings& settings, AppState& state) {
  const AppSettings previous = TRY(as_text(db::load_settings(state.db_path)));
  const bool drop_authorization = player_authorization_must_be_dropped(previous, settings);

  // The store is written before the player is touched; what it reads back
  // (normalised) is not the answer.
  TRY(as_text(db::save_settings(state.db_path, settings)));
  const PlaybackSession session = TRY(as_text(db::load_playback_session(state.db_path)));
  std::optional<std::string> current_entry;
  if (session.current_index < session.queue_paths.size()) {
    current_entry = session.queue_paths[session.current_index];
  }
  // The gain may come from the server, so it is looked up before the player
  // lock is taken; the library source is the one just saved.
  auto library = TRY(choose_library_access(state));
  const mpv::LevelingGain leveling = TRY(as_text(mpv::leveling_gain(*library, current_entry)));

  auto player = state.mpv.lock();
  if (!player) return std::unexpected("Unable to acquire player state");
  auto& controller = **player;
  if (drop_authorization) TRY(as_text(controller.set_http_authorization_header(std::nullopt, std::nullopt)));
  TRY(as_text(controller.set_equalizer(settings.equalizer_preset, settings.equalizer_bands)));
  TRY(as_text(mpv::apply_leveling(controller, leveling)));
  return settings;
}

}  // namespace dusklane
