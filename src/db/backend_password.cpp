#include "db/backend_password.hpp"

#include <cstdio>

#include "db/schema.hpp"
#include "db/settings.hpp"
#include "json/json.hpp"
#include "platform/text.hpp"

namespace dusklane::db {

namespace {

constexpr Sql kSharedPasswordPending = "SELECT COUNT(*) FROM settings WHERE key = 'shared_password_pending'";

// Not read again at this start; tried again at the next.
void postpone(const char* what, const Error& error) {
  std::fprintf(stderr, "%s until the next start: %s\n", what, error_text(error).c_str());
}

// The shared entry becomes the account's own, unless the account has one
// already (saved since, so newer); then the shared entry goes.
Status move_shared_password(secret::SecretStore& secrets, const secret::Account& account) {
  const std::optional<std::string> shared = TRY(secrets.read_shared_password());
  if (!shared) return {};
  const std::optional<std::string> own = TRY(secrets.read_password(account));
  if (!own && !text::is_blank(*shared)) TRY(secrets.store_password(account, *shared));
  return secrets.remove_shared_password();
}

}  // namespace

Status move_clear_text_password(Connection& connection, secret::SecretStore& secrets) {
  auto statement = TRY(connection.prepare("SELECT value FROM settings WHERE key = 'tessan_backend_password'"));
  auto password = TRY(statement.optional_row([](ColumnReader& row) { return row.text(0); }));
  if (!password) return {};

  // Without a saved server the password belongs to nothing and is dropped.
  const std::optional<BackendAccount> owner = configured_backend_account(connection);
  if (owner && !text::is_blank(*password)) {
    if (auto stored = secrets.store_password(secret_account(*owner), *password); !stored) {
      postpone("Keeping the old server password in the database", stored.error());
      return {};
    }
  }
  TRY(connection.execute("DELETE FROM settings WHERE key = 'tessan_backend_password'"));
  return {};
}

Status mark_shared_password_pending(Connection& connection) {
  TRY(connection.execute("INSERT OR IGNORE INTO settings (key, value) VALUES ('shared_password_pending', '1')"));
  return {};
}

Status adopt_shared_password(Connection& connection, secret::SecretStore& secrets) {
  if (TRY(query_count(connection, kSharedPasswordPending)) == 0) return {};
  // A file that has no server saved never had a password of its own: the
  // shared entry belongs to another data folder and stays where it is.
  if (const std::optional<BackendAccount> owner = configured_backend_account(connection)) {
    if (auto moved = move_shared_password(secrets, secret_account(*owner)); !moved) {
      postpone("Leaving the earlier version's server password where it is", moved.error());
      return {};
    }
  }
  TRY(connection.execute("DELETE FROM settings WHERE key = 'shared_password_pending'"));
  return {};
}

bool strip_cached_password_keys(json::Value& document) {
  if (document.kind() != json::Value::Kind::object) return false;
  for (auto& [key, settings] : document.as_object()) {
    if (key != "settings") continue;
    if (settings.kind() != json::Value::Kind::object) return false;
    auto& members = settings.as_object();
    const auto removed = std::erase_if(members, [](const json::Value::Member& member) {
      return member.first == "tessan_backend_password" || member.first == "tessanBackendPassword";
    });
    return removed > 0;
  }
  return false;
}

Result<std::optional<std::string>> read_cached_bootstrap_payload_text(Connection& connection) {
  auto statement = TRY(
      connection.prepare("SELECT payload_json FROM backend_bootstrap_cache WHERE cache_key = 'tessan_backend'"));
  return statement.first_row([](ColumnReader& row) { return row.optional_text(0); });
}

Status scrub_cached_bootstrap_password(Connection& connection) {
  auto read = read_cached_bootstrap_payload_text(connection);
  if (!read && read.error().is_no_rows()) return {};
  auto payload = TRY(std::move(read));
  if (!payload) return {};

  auto document = json::parse(*payload);
  if (!document) return {};  // not JSON: left as it is
  if (!strip_cached_password_keys(*document)) return {};
  TRY(connection.execute("UPDATE backend_bootstrap_cache SET payload_json = ?1 WHERE cache_key = 'tessan_backend'",
                         json::to_json(*document)));
  return {};
}

}  // namespace dusklane::db
