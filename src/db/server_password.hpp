#pragma once

// Keeping the server password out of the database file: the start-up move
// of an old clear-text row into the secret store, and the scrub of the
// cached server library.

#include <optional>
#include <string>

#include "db/sqlite.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

#include "json/value.hpp"

namespace dusklane::db {

// Moves a "tessan_backend_password" settings row into `secrets`. The row is
// deleted only once the secret store holds the value (or the value is
// blank); when the store refuses it, the row stays for the next start, a
// line goes to stderr, and start-up goes on without a password.
Status move_clear_text_password(Connection& connection, secret::SecretStore& secrets);

// Removes the password members from the settings of the cached server
// library, rewriting the row only when one was present. A row that is not
// JSON is left alone.
Status scrub_cached_bootstrap_password(Connection& connection);

// Removes "tessan_backend_password" and "tessanBackendPassword" from the
// "settings" object of a cached server library document; true when one of
// them was there. Nothing else is touched.
bool strip_cached_password_keys(json::Value& document);

// The stored cached server library text; no row fails with the no-rows
// error, a NULL value gives none.
Result<std::optional<std::string>> read_cached_bootstrap_payload_text(Connection& connection);

}  // namespace dusklane::db
