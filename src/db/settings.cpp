#include "db/settings.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "db/backend_password.hpp"
#include "db/database.hpp"
#include "db/library_roots.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"
#include "models/enums.hpp"
#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace dusklane::db {
namespace {

constexpr Sql kUpsertSetting =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr Sql kStampRun =
    "INSERT INTO settings (key, value) VALUES (?1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now')) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// The stored text of one key; a missing row, a failing statement and a value
// that is not text all read as none.
std::optional<std::string> read_setting(Connection& connection, Sql select) {
  auto statement = connection.prepare(select);
  if (!statement) return std::nullopt;
  auto value = statement->optional_row([](ColumnReader& row) { return row.text(0); });
  if (!value) return std::nullopt;
  return std::move(*value);
}

// The store's own lenient readers of enumeration texts: the exact wire
// string of a value, else the fallback.
template <json::WireEnum E>
E enum_or(const std::optional<std::string>& stored, E fallback) {
  if (!stored) return fallback;
  return json::from_wire_name<E>(*stored).value_or(fallback);
}

AudioQuality playback_quality_from_db(const std::optional<std::string>& stored) {
  if (stored && (*stored == "original" || *stored == "flac" || *stored == "raw")) {
    return AudioQuality::original;
  }
  return AudioQuality::streaming;
}

std::array<float, 10> equalizer_bands_from_db(const std::optional<std::string>& stored) {
  if (!stored) return {};
  auto bands = json::from_json_text<std::array<float, 10>>(*stored);
  return bands ? *bands : std::array<float, 10>{};
}

bool flag_from_db(const std::optional<std::string>& stored) {
  if (!stored) return false;
  const std::string folded = text::ascii_lower(text::trim(*stored));
  return folded == "1" || folded == "true" || folded == "yes" || folded == "on";
}

bool is_page_size(std::uint32_t size) { return size == 25 || size == 50 || size == 100; }

std::uint32_t page_size_from_db(const std::optional<std::string>& stored) {
  if (!stored) return 50;
  const auto size = number_text::parse_integer<std::uint32_t>(*stored);
  return size && is_page_size(*size) ? *size : 50;
}

// Trimmed; none when nothing is left.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = text::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// As stored, unless blank.
std::optional<std::string> unless_blank(std::optional<std::string> value) {
  if (!value || text::is_blank(*value)) return std::nullopt;
  return value;
}

// The account's password, or none when there is no account or entry, it is
// blank or the secret store cannot be read.
std::optional<std::string> read_password(secret::SecretStore& secrets, const std::optional<BackendAccount>& account) {
  if (!account) return std::nullopt;
  auto password = secrets.read_password(secret_account(*account));
  if (!password) return std::nullopt;
  return unless_blank(std::move(*password));
}

Status write_setting(Connection& connection, std::string_view key, std::string_view value) {
  TRY(connection.execute(kUpsertSetting, key, value));
  return {};
}

// Writes the value, or runs `clear` when it is none.
Status write_or_clear(Connection& connection, std::string_view key, const std::optional<std::string>& value,
                      Sql clear) {
  if (value) return write_setting(connection, key, *value);
  return connection.execute_batch(clear);
}

// The secret-store side of a settings save: the password belongs to the
// saved server and user, and a save without a server address keeps none. It
// remembers what the store held before, so that a save whose rows fail to
// commit can put it back.
class PasswordChange {
 public:
  // Stores a non-blank password; removes the entry for a blank or absent one.
  static Result<PasswordChange> apply(const std::optional<BackendAccount>& owner,
                                      const std::optional<std::string>& password, secret::SecretStore& secrets) {
    if (!owner) return PasswordChange(secrets, {});
    const secret::Account account = secret_account(*owner);
    auto previous = secrets.read_password(account);
    if (password && !text::is_blank(*password)) {
      TRY(secrets.store_password(account, *password));
      // An old value that could not be read cannot be put back; a store that
      // cannot be read has almost always refused the new value as well.
      if (!previous) return PasswordChange(secrets, *owner);
      return PasswordChange(secrets, *owner, std::move(*previous));
    }
    // Removing needs a successful read first: an entry that could not be
    // read (the secret service not answering) must not be lost because of it.
    if (!previous || !*previous) return PasswordChange(secrets, *owner);
    TRY(secrets.remove_password(account));
    return PasswordChange(secrets, *owner, std::move(*previous));
  }

  // Puts back what the store held before apply().
  Status undo() {
    if (!changed_) return {};
    if (previous_) return secrets_->store_password(secret_account(owner_), *previous_);
    return secrets_->remove_password(secret_account(owner_));
  }

 private:
  PasswordChange(secret::SecretStore& secrets, BackendAccount owner) : secrets_(&secrets), owner_(std::move(owner)) {}
  PasswordChange(secret::SecretStore& secrets, BackendAccount owner, std::optional<std::string> previous)
      : secrets_(&secrets), owner_(std::move(owner)), changed_(true), previous_(std::move(previous)) {}

  secret::SecretStore* secrets_;
  BackendAccount owner_;
  bool changed_ = false;
  std::optional<std::string> previous_;
};

std::string equalizer_bands_to_db(const std::array<float, 10>& bands) {
  std::array<float, 10> finite = bands;
  for (float& band : finite) {
    if (!std::isfinite(band)) band = 0.0f;
  }
  return json::to_json(finite);
}

Status replace_library_roots(Connection& connection, const std::vector<std::string>& roots) {
  TRY(connection.execute_batch("DELETE FROM library_roots"));
  auto insert = TRY(connection.prepare("INSERT OR IGNORE INTO library_roots (path) VALUES (?1)"));
  for (const std::string& root : roots) {
    insert.reset();
    TRY(insert.bind_all(root).run());
  }
  return {};
}

// Every settings row and the roots; the run stamps are not settings.
Status write_settings_rows(Connection& connection, const AppSettings& settings) {
  TRY(write_setting(connection, "theme", json::wire_name(settings.theme)));
  TRY(write_setting(connection, "playback_quality", json::wire_name(settings.playback_quality)));
  TRY(write_setting(connection, "download_quality", json::wire_name(settings.download_quality)));
  TRY(write_or_clear(connection, "accent_color",
                     settings.accent_color ? normalize_hex_color(*settings.accent_color) : std::nullopt,
                     "DELETE FROM settings WHERE key = 'accent_color'"));
  TRY(write_setting(connection, "equalizer_preset", json::wire_name(settings.equalizer_preset)));
  TRY(write_setting(connection, "library_source", json::wire_name(settings.library_source)));
  TRY(write_or_clear(connection, "tessan_backend_url", trimmed_or_none(settings.tessan_backend_url),
                     "DELETE FROM settings WHERE key = 'tessan_backend_url'"));
  TRY(write_or_clear(connection, "tessan_backend_username", trimmed_or_none(settings.tessan_backend_username),
                     "DELETE FROM settings WHERE key = 'tessan_backend_username'"));
  TRY(write_setting(connection, "equalizer_bands", equalizer_bands_to_db(settings.equalizer_bands)));
  TRY(write_setting(connection, "volume_leveling_enabled", settings.volume_leveling_enabled ? "1" : "0"));
  TRY(write_setting(connection, "metadata_edit_mode", json::wire_name(settings.metadata_edit_mode)));
  TRY(write_setting(connection, "tracks_page_size",
                    number_text::format_integer(is_page_size(settings.tracks_page_size) ? settings.tracks_page_size
                                                                                        : std::uint32_t{50})));
  return replace_library_roots(connection, settings.library_roots);
}

// One transaction for the rows, committed only once the secret store has
// taken the password: a refused password leaves every row as it was. When
// the commit itself fails, the password the store held before is put back.
Status write_settings(const std::filesystem::path& db_path, const AppSettings& settings, secret::SecretStore& secrets) {
  auto connection = TRY(open_database(db_path));
  auto transaction = TRY(Transaction::begin(connection));
  TRY(write_settings_rows(connection, settings));
  auto password = TRY(PasswordChange::apply(backend_account(settings), settings.tessan_backend_password, secrets));
  auto committed = transaction.commit();
  if (!committed) {
    if (auto undone = password.undo(); !undone) {
      std::fprintf(stderr, "Unable to put the previous server password back after a failed save: %s\n",
                   error_text(undone.error()).c_str());
    }
  }
  return committed;
}

Status stamp_run(const std::filesystem::path& db_path, std::string_view key) {
  return execute_single(db_path, kStampRun, key);
}

}  // namespace

std::optional<std::string> normalize_hex_color(std::string_view color) {
  std::string_view digits = text::trim(color);
  if (digits.starts_with('#')) digits.remove_prefix(1);
  if (digits.size() != 6) return std::nullopt;
  for (char c : digits) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
  }
  std::string normalized = "#";
  normalized += text::ascii_lower(digits);
  return normalized;
}

namespace {

ThemeMode theme_of(Connection& connection) {
  return enum_or(read_setting(connection, "SELECT value FROM settings WHERE key = 'theme'"), ThemeMode::system);
}

}  // namespace

Result<ThemeMode> load_theme(const std::filesystem::path& db_path) {
  auto connection = TRY(open_database(db_path));
  return theme_of(connection);
}

Result<AppSettings> load_settings(const std::filesystem::path& db_path, secret::SecretStore& secrets) {
  auto connection = TRY(open_database(db_path));
  AppSettings settings;
  settings.theme = theme_of(connection);
  settings.equalizer_preset = enum_or(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'equalizer_preset'"), EqualizerPreset::flat);
  if (auto accent = read_setting(connection, "SELECT value FROM settings WHERE key = 'accent_color'")) {
    settings.accent_color = normalize_hex_color(*accent);
  }
  settings.equalizer_bands = equalizer_bands_from_db(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'equalizer_bands'"));
  settings.tracks_page_size = page_size_from_db(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'tracks_page_size'"));
  settings.volume_leveling_enabled = flag_from_db(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'volume_leveling_enabled'"));
  settings.playback_quality = playback_quality_from_db(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'playback_quality'"));
  settings.download_quality = enum_or(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'download_quality'"), AudioQuality::original);
  settings.metadata_edit_mode = enum_or(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'metadata_edit_mode'"),
      MetadataEditMode::tessan_only);
  settings.library_source = enum_or(read_setting(connection, "SELECT value FROM settings WHERE key = 'library_source'"),
                                    LibrarySource::local_folders);
  settings.tessan_backend_url = trimmed_or_none(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'tessan_backend_url'"));
  settings.tessan_backend_username = trimmed_or_none(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'tessan_backend_username'"));
  settings.tessan_backend_password = read_password(secrets, backend_account(settings));
  settings.last_maintenance_at = unless_blank(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'last_maintenance_at'"));
  settings.last_loudness_analysis_at = unless_blank(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'last_loudness_analysis_at'"));
  settings.last_bpm_analysis_at = unless_blank(
      read_setting(connection, "SELECT value FROM settings WHERE key = 'last_bpm_analysis_at'"));
  auto roots = TRY(read_library_roots(connection));
  settings.library_roots = std::move(roots);
  return settings;
}

std::optional<BackendAccount> configured_backend_account(Connection& connection) {
  return backend_account(read_setting(connection, "SELECT value FROM settings WHERE key = 'tessan_backend_url'"),
                         read_setting(connection, "SELECT value FROM settings WHERE key = 'tessan_backend_username'"));
}

Result<std::optional<BackendAccount>> load_backend_account(const std::filesystem::path& db_path) {
  auto connection = TRY(open_database(db_path));
  return configured_backend_account(connection);
}

Result<AppSettings> save_settings(const std::filesystem::path& db_path, const AppSettings& settings,
                                  secret::SecretStore& secrets) {
  for (const std::string& root : settings.library_roots) TRY(check_library_root(root));
  TRY(write_settings(db_path, settings, secrets));
  return load_settings(db_path, secrets);
}

Status record_maintenance_run(const std::filesystem::path& db_path) {
  return stamp_run(db_path, "last_maintenance_at");
}

Status record_bpm_analysis_run(const std::filesystem::path& db_path) {
  return stamp_run(db_path, "last_bpm_analysis_at");
}

Status record_loudness_analysis_run(const std::filesystem::path& db_path) {
  return stamp_run(db_path, "last_loudness_analysis_at");
}

Result<PlaybackSession> load_playback_session(const std::filesystem::path& db_path) {
  auto connection = TRY(open_database(db_path));
  auto stored = read_setting(connection, "SELECT value FROM settings WHERE key = 'playback_session'");
  if (!stored) return PlaybackSession{};
  auto session = json::from_json_text<PlaybackSession>(*stored);
  return session ? std::move(*session) : PlaybackSession{};
}

namespace {

// The session text this program last wrote to each store. Nothing else writes
// the row, so the same text again needs no write: after a server edit the
// server's unchanged session is stored again, and that write would wait for
// the store's lock behind the cached library's write.
class WrittenSessions {
 public:
  bool holds(const std::filesystem::path& db_path, const std::string& text) const {
    std::lock_guard lock(mutex_);
    const auto found = texts_.find(db_path);
    return found != texts_.end() && found->second == text;
  }
  void note(const std::filesystem::path& db_path, std::string text) {
    std::lock_guard lock(mutex_);
    texts_[db_path] = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::string> texts_;
};

WrittenSessions& written_sessions() {
  static WrittenSessions sessions;
  return sessions;
}

}  // namespace

Result<PlaybackSession> save_playback_session(const std::filesystem::path& db_path, const PlaybackSession& session) {
  PlaybackSession stored = session;
  // NaN or infinity would be written as null, and the whole session would
  // then fail to read back.
  if (!std::isfinite(stored.position_seconds)) stored.position_seconds = 0.0;
  std::string text = json::to_json(stored);
  if (written_sessions().holds(db_path, text)) return json::from_json_text<PlaybackSession>(text);
  auto connection = TRY(open_database(db_path));
  TRY(write_setting(connection, "playback_session", text));
  written_sessions().note(db_path, std::move(text));
  return load_playback_session(db_path);
}

}  // namespace dusklane::db
