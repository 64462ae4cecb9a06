#pragma once

// Pieces every library command shares: the turning of store errors into
// page texts and the fresh library answered after an edit.

#include <filesystem>
#include <string>

#include "library/commands.hpp"
#include "platform/error.hpp"

namespace dusklane::library {

TextResult<BootstrapPayload> load_local_bootstrap(const std::filesystem::path& db_path);

// Runs a local store edit, then answers the fresh bootstrap.
template <class Edit>
TextResult<BootstrapPayload> edit_then_bootstrap(const std::filesystem::path& db_path, Edit&& edit) {
  TRY(as_text(edit()));
  return load_local_bootstrap(db_path);
}

}  // namespace dusklane::library
