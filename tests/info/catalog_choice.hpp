#pragma once

// The catalogue choice as the application makes it, for the information
// commands under test: the library server's in server mode, else none. The
// settings are read without the password, and with it at once only when
// `password_now` (covers read it only when the server must be asked).

#include <filesystem>
#include <memory>

#include "db/settings.hpp"
#include "models/library_catalog.hpp"
#include "platform/secret/no_password_store.hpp"
#include "server/backend_catalog.hpp"

namespace dusklane::info::testing {

inline CatalogChoice catalog_choice(std::filesystem::path db_path, secret::SecretStore& secrets,
                                    bool password_now = true) {
  return [db_path = std::move(db_path), &secrets, password_now]() -> TextResult<std::unique_ptr<LibraryCatalog>> {
    secret::NoPasswordStore no_password;
    AppSettings settings = TRY(as_text(db::load_settings(db_path, no_password)));
    if (settings.library_source != LibrarySource::tessan_backend) return nullptr;
    if (password_now) settings = TRY(as_text(db::load_settings(db_path, secrets)));
    return std::make_unique<server::BackendCatalog>(db_path, std::move(settings), secrets);
  };
}

}  // namespace dusklane::info::testing
