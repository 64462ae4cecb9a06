#pragma once

// Pieces every library command shares: the turning of store errors into
// page texts and the library answered after an edit.

#include <filesystem>
#include <string>
#include <utility>

#include "library/commands.hpp"
#include "library/loaded_library.hpp"
#include "platform/error.hpp"

namespace dusklane::library {

TextResult<BootstrapPayload> load_local_bootstrap(const std::filesystem::path& db_path);

// Runs a local store edit that writes no more than `written`, then answers
// the library.
template <class Edit>
TextResult<BootstrapPayload> edit_then_bootstrap(const std::filesystem::path& db_path,
                                                 const LibraryRowsWritten& written, Edit&& edit) {
  return as_text(LoadedLibrary::of(db_path)->after_edit(written, std::forward<Edit>(edit)));
}

}  // namespace dusklane::library
