#include "platform/background.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace dusklane::runtime {

void lower_thread_priority() {
  // On Linux the nice value belongs to each thread, and a child process
  // starts with that of the thread that started it.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

}  // namespace dusklane::runtime
