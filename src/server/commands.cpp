#include "server/commands.hpp"

#include "db/settings.hpp"
#include "server/status_probe.hpp"

namespace dusklane::server {

TextResult<TessanBackendStatus> get_tessan_backend_status(const std::filesystem::path& db_path,
                                                          const std::optional<std::string>& backend_url) {
  auto settings = db::load_settings(db_path);
  if (!settings) return std::unexpected(error_text(settings.error()));
  return as_text(fetch_backend_status(backend_url, *settings));
}

}  // namespace dusklane::server
