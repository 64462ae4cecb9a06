/*
 * Removes two copies of the server password from an open database. The settings row goes to the
 * secret store first and is deleted afterwards; the cached payload is read, parsed, stripped in
 * memory and written back. The scrub ends without a write as soon as a step finds nothing to work
 * on.
 */
#include "db/server_password.hpp"

#include <cstdio>

#include "json/json.hpp"
#include "platform/text.hpp"

namespace dusklane::db {

Status move_clear_text_password(Connection& connection, secret::SecretStore& secrets) {
  auto statement =
      TRY(connection.prepare("SELECT value FROM settings WHERE key = 'tessan_backend_password'"));
  auto password = TRY(statement.optional_row([](ColumnReader& row) { return row.text(0); }));
  if (!password) return {};

  // A value of only white space skips the store and falls through to the delete.
  if (!text::is_blank(*password)) {
    if (auto stored = secrets.store_password(*password); !stored) {
      std::fprintf(stderr, "Keeping the old server password in the database until the secret store accepts it: %s\n",
                   error_text(stored.error()).c_str());
      return {};
    }
  }
  // The delete comes last so that the password is never in neither place. A stop before it leaves
  // the row, and the next call stores the same text again.
  TRY(connection.execute("DELETE FROM settings WHERE key = 'tessan_backend_password'"));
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
  auto statement = TRY(connection.prepare(
      "SELECT payload_json FROM backend_bootstrap_cache WHERE cache_key = 'tessan_backend'"));
  return statement.first_row([](ColumnReader& row) { return row.optional_text(0); });
}

Status scrub_cached_bootstrap_password(Connection& connection) {
  auto read = read_cached_bootstrap_payload_text(connection);
  // This test must come before the TRY below, which would hand an empty cache to the caller as a
  // failure. Other read errors still go through.
  if (!read && read.error().is_no_rows()) return {};
  auto payload = TRY(std::move(read));
  if (!payload) return {};

  auto document = json::parse(*payload);
  if (!document) return {};  // not JSON: left as it is
  // The keys are removed from the parsed document in place, so the update below serializes what is
  // left.
  if (!strip_cached_password_keys(*document)) return {};
  TRY(connection.execute(
      "UPDATE backend_bootstrap_cache SET payload_json = ?1 WHERE cache_key = 'tessan_backend'",
      json::to_json(*document)));
  return {};
}

}  // namespace dusklane::db
