/*
 * Chooses the step after a page process dies; a pending notice outranks a recent reload.
 */
#include "shell/page_recovery.hpp"

namespace dusklane::shell {

PageRecovery page_recovery(bool notice_pending, bool loaded_again_lately) {
  if (notice_pending) return PageRecovery::notice_again;
  return loaded_again_lately ? PageRecovery::stopped_again : PageRecovery::reload;
}

}  // namespace dusklane::shell
