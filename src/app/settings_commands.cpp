#include "app/settings_commands.hpp"

#include "db/settings.hpp"
#include "app/server_playback.hpp"
#include "mpv/commands.hpp"
#include "platform/text.hpp"

namespace dusklane {
namespace {

bool present_and_not_blank(const std::optional<std::string>& value) {
  return value && !text::is_blank(*value);
}

}  // namespace

CommandResult<AppSettings> load_settings_for_current_mode(const std::filesystem::path& db_path) {
  auto settings = db::load_settings(db_path);
  if (!settings) return std::unexpected(error_text(settings.error()));
  return std::move(*settings);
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

CommandResult<AppSettings> save_settings(const AppSettings& settings, AppState& state) {
  auto previous = db::load_settings(state.db_path);
  if (!previous) return std::unexpected(error_text(previous.error()));
  const bool drop_authorization = player_authorization_must_be_dropped(*previous, settings);

  // The store is written before the player is touched; what it reads back
  // (normalised) is not the answer.
  if (auto saved = db::save_settings(state.db_path, settings); !saved) {
    return std::unexpected(error_text(saved.error()));
  }
  auto session = db::load_playback_session(state.db_path);
  if (!session) return std::unexpected(error_text(session.error()));
  std::optional<std::string> current_entry;
  if (session->current_index < session->queue_paths.size()) {
    current_entry = session->queue_paths[session->current_index];
  }
  // The gain may come from the server, so it is looked up before the player
  // lock is taken.
  auto leveling = mpv::leveling_gain(state.db_path, settings, server_playback(), current_entry);
  if (!leveling) return std::unexpected(std::move(leveling.error()));

  auto player = state.mpv.lock();
  if (!player) return std::unexpected("Unable to acquire player state");
  auto& controller = **player;
  if (drop_authorization) {
    if (auto cleared = controller.set_http_authorization_header(std::nullopt, std::nullopt); !cleared) {
      return std::unexpected(error_text(cleared.error()));
    }
  }
  if (auto applied = controller.set_equalizer(settings.equalizer_preset, settings.equalizer_bands);
      !applied) {
    return std::unexpected(error_text(applied.error()));
  }
  if (auto leveled = mpv::apply_leveling(controller, *leveling); !leveled) {
    return std::unexpected(std::move(leveled.error()));
  }
  return settings;
}

}  // namespace dusklane
