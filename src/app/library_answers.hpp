#pragma once

// The answers that hold the whole library, with its tracks carried apart
// from the text: the shell compares them with the list the page holds by
// what they are, and writes only those it sends.

#include "models/bootstrap.hpp"
#include "shell/json_answer.hpp"

namespace dusklane {

shell::JsonAnswer library_answer(BootstrapPayload payload);
shell::JsonAnswer library_answer(AppBootstrapState state);

}  // namespace dusklane
