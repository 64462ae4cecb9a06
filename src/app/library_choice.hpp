#pragma once

// Chooses the library source for one command from the settings as they are
// when the command runs.

#include <memory>

#include "app/app_state.hpp"
#include "models/library_access.hpp"

namespace dusklane {

TextResult<std::unique_ptr<LibraryAccess>> choose_library_access(AppState& state);

}  // namespace dusklane
