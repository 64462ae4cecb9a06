#include "library/command_support.hpp"

#include "db/library.hpp"

namespace dusklane::library {

TextResult<BootstrapPayload> load_local_bootstrap(const std::filesystem::path& db_path) {
  return as_text(db::load_bootstrap(db_path));
}

}  // namespace dusklane::library
