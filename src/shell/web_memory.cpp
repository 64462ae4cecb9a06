#include "shell/web_memory.hpp"

#include <cstdlib>

namespace dusklane::shell {

void pace_page_garbage_collection() {
  // Read by the page engine's heap, in the web process that inherits it.
  ::setenv("JSC_forceRAMSize", "536870912", /*overwrite=*/0);
}

}  // namespace dusklane::shell
