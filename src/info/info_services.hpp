#pragma once

// What the information commands are handed besides the database path: the
// public services' addresses and the secret store that holds the library
// server password (read only in server mode).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/caches.hpp"
#include "info/services/endpoints.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::info {

struct InfoServices {
  const ServiceEndpoints& endpoints;
  secret::SecretStore& secrets;
};

// A secret store that holds no password, for reading the settings where no
// step needs the server password: pictures and descriptions are asked for by
// the dozen while the page scrolls, and each trip to the secret service costs.
class NoPasswordStore final : public secret::SecretStore {
 public:
  Status store_password(const secret::Account&, std::string_view) override { return fail("No password is kept here"); }
  Result<std::optional<std::string>> read_password(const secret::Account&) override { return none(); }
  Status remove_password(const secret::Account&) override { return {}; }
  Result<std::optional<std::string>> read_shared_password() override { return none(); }
  Status remove_shared_password() override { return {}; }

 private:
  static Result<std::optional<std::string>> none() { return std::optional<std::string>(); }
};

// The saved settings; the password is read from the secret store only in
// server mode. A failure is the store's text.
TextResult<AppSettings> load_info_settings(const InfoServices& services, const std::filesystem::path& db_path);

inline bool is_server_mode(const AppSettings& settings) {
  return settings.library_source == LibrarySource::tessan_backend;
}

// Cache rows written in server mode are the server's, not local state.
inline db::CacheOrigin cache_origin(const AppSettings& settings) {
  return is_server_mode(settings) ? db::CacheOrigin::server : db::CacheOrigin::local;
}

}  // namespace dusklane::info
