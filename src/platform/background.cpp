#include "platform/background.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace dusklane::runtime {

void lower_thread_priority() {
  // On Linux the nice value belongs to each thread, and a child process
  // starts with that of the thread that started it. At 10 a thread of the
  // window still gets ten times the CPU of one of these, while on a machine
  // busy with other work they are not starved past their tracks' deadlines
  // as they are at 19.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
}

}  // namespace dusklane::runtime
