#include "db/backend_cache.hpp"

#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace dusklane::db {

Status save_backend_bootstrap_cache(const std::filesystem::path& db_path,
                                    const BootstrapPayload& payload) {
  BootstrapPayload stored = payload;
  stored.settings.tessan_backend_password.reset();
  auto connection = TRY(open_database(db_path));
  TRY(connection.execute(
      "INSERT INTO backend_bootstrap_cache (cache_key, payload_json, updated_at) "
      "VALUES ('tessan_backend', ?1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now')) "
      "ON CONFLICT(cache_key) DO UPDATE SET payload_json = excluded.payload_json, "
      "updated_at = excluded.updated_at",
      json::to_json(stored)));
  return {};
}

Result<std::optional<BootstrapPayload>> load_backend_bootstrap_cache(
    const std::filesystem::path& db_path) {
  auto text = TRY(query_optional_row(
      db_path, "SELECT payload_json FROM backend_bootstrap_cache WHERE cache_key = 'tessan_backend'",
      [](ColumnReader& row) { return row.optional_text(0); }));
  if (!text || !*text) return std::optional<BootstrapPayload>();
  auto payload = TRY(json::from_json_text<BootstrapPayload>(**text));
  return std::optional<BootstrapPayload>(std::move(payload));
}

}  // namespace dusklane::db
