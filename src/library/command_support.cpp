/*
 * Loads the bootstrap through the LoadedLibrary of a database path, turning errors into text.
 */
#include "library/command_support.hpp"

namespace dusklane::library {

TextResult<BootstrapPayload> load_local_bootstrap(const std::filesystem::path& db_path) {
  return as_text(LoadedLibrary::of(db_path)->bootstrap());
}

}  // namespace dusklane::library
