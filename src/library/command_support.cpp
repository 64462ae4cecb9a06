#include "library/command_support.hpp"

#include "db/library.hpp"
#include "db/settings.hpp"

namespace dusklane::library {

CommandResult<AppSettings> load_settings_for_current_mode(const std::filesystem::path& db_path) {
  return answer(db::load_settings(db_path));
}

CommandResult<BootstrapPayload> load_local_bootstrap(const std::filesystem::path& db_path) {
  return answer(db::load_bootstrap(db_path));
}

}  // namespace dusklane::library
