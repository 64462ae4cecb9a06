#include "app/setup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "db/database.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "app/legacy_migration.hpp"
#include "library/commands.hpp"
#include "mpv/controller.hpp"
#include "server/edit_notices.hpp"
#include "server/session_sync.hpp"
#include "server/stream_sources.hpp"

namespace dusklane {
namespace fs = std::filesystem;

Status create_private_directory(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) {
    fs::create_directories(dir.parent_path(), ec);
    if (ec) return fail(Error::from_errno(ec.value(), dir.parent_path().string() + ": " + ec.message()));
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    const int error = errno;
    if (error != EEXIST || !fs::is_directory(dir, ec)) return fail(Error::os(error, dir.string()));
  }
  return {};
}

namespace {

secret::SecretStore& secrets_of(const StoreInput& input) {
  return input.secrets ? *input.secrets : secret::session_secret_store();
}

}  // namespace

fs::path library_file(const StoreInput& input) {
  if (input.user_data_dir.empty() || input.identifier.empty()) return {};
  return input.user_data_dir / input.identifier / db::kDatabaseFileName;
}

Result<fs::path> prepare_store(const StoreInput& input) {
  const fs::path db_path = library_file(input);
  if (db_path.empty()) return fail("Unable to determine app data directory");
  const fs::path app_data_dir = db_path.parent_path();
  if (auto created = create_private_directory(app_data_dir); !created) {
    return fail(std::move(created.error()).context("Unable to create app data directory"));
  }

  migrate_legacy_app_data(app_data_dir, input.legacy_identifiers);

  if (auto opened = db::init_database(db_path, secrets_of(input)); !opened) {
    return fail(std::move(opened.error()).context("Unable to initialize SQLite database"));
  }
  return db_path;
}

Result<std::shared_ptr<AppState>> initialize_app(const SetupInput& input, const fs::path& db_path) {
  secret::SecretStore& secrets = secrets_of(input.store);

  const fs::path socket_path = db_path.parent_path() / "mpv.sock";
  // Only the settings are read: one unreadable library row must never keep
  // the program from starting.
  auto settings = db::load_settings(db_path, secrets);
  if (!settings) {
    return fail(std::move(settings.error()).context("Unable to load app settings for mpv initialization"));
  }

  // No resource directory is shipped: the player is looked for in its usual
  // places.
  mpv::MpvController controller(socket_path, settings->equalizer_preset, settings->equalizer_bands, std::nullopt);
  // Server credentials for the player from the start; when they cannot be
  // made or bound, the first playback that streams binds them or says why.
  if (const auto access = server::startup_player_access(*settings)) {
    (void)controller.set_http_authorization_header(access->origin, access->authorization);
  }
  controller.set_event_sink(
      [app = input.app](std::string_view name, std::string payload) { app.emit(name, std::move(payload)); });
  server::set_edit_notice_sink(
      [app = input.app](std::string_view name, std::string payload) { app.emit(name, std::move(payload)); });
  // Before the library is first loaded, so that it shows what the files hold.
  library::finish_interrupted_album_file_jobs(db_path);
  // The page reloads the library with the notice: overrides went with it.
  library::set_album_file_job_notice_sink([](const std::string& message) { server::send_edit_notice(message, true); });

  auto slot = std::make_shared<PoisonMutex<PlaybackSessionSyncSlot>>();
  return std::make_shared<AppState>(
      db_path, std::move(slot), std::move(controller), server::detached_session_sync(db_path),
      input.bootstrap_prefetch ? input.bootstrap_prefetch : std::make_shared<BootstrapPrefetch>());
}

}  // namespace dusklane
