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
#include "models/settings.hpp"

namespace dusklane::db {

inline secret::Account secret_account(const BackendAccount& account) { return {account.server, account.user}; }

// Moves a "tessan_backend_password" settings row into the saved server's
// entry in `secrets`. The row is deleted only once the secret store holds
// the value (or the value is blank, or no server is saved for it to belong
// to); when the store refuses it, the row stays for the next start, a line
// goes to stderr, and start-up goes on without a password.
Status move_clear_text_password(Connection& connection, secret::SecretStore& secrets);

// Part of the upgrade to per-account entries: notes that the shared entry
// of older versions is still to be taken over by this file's server.
Status mark_shared_password_pending(Connection& connection);
// While that note stands: a file with a saved server takes the shared entry
// as that server's and user's password (unless they have one) and removes
// it; a file without one leaves it for the data folder it belongs to. When
// the secret store fails, everything stays for the next start (a line goes
// to stderr).
Status adopt_shared_password(Connection& connection, secret::SecretStore& secrets);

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
