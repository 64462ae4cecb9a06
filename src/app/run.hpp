#pragma once

#include "info/services/endpoints.hpp"

namespace dusklane {

// Runs the program against the given public metadata services; the result is
// the process exit status.
int run(int argc, char** argv, const info::ServiceEndpoints& services);

}  // namespace dusklane
