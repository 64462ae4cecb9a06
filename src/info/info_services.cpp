/*
 * Loads the settings without passwords first, and again with the password source only in server
 * mode, so other modes never consult it.
 */
#include "info/info_services.hpp"

#include "db/settings.hpp"

namespace dusklane::info {

TextResult<AppSettings> load_info_settings(const InfoServices& services, const std::filesystem::path& db_path) {
  NoPasswordStore no_password;
  AppSettings settings = TRY(as_text(db::load_settings(db_path, no_password)));
  if (!is_server_mode(settings)) return settings;
  return as_text(db::load_settings(db_path, services.secrets));
}

}  // namespace dusklane::info
