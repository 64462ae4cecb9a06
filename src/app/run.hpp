#pragma once

namespace dusklane {

// Runs the program; the result is the process exit status.
int run(int argc, char** argv);

}  // namespace dusklane
