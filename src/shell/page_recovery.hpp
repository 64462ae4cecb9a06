#pragma once

namespace dusklane::shell {

// What the window does once its page's process has died.
enum class PageRecovery {
  // The notice the window shows, or was about to show when the process died
  // (the program's page must not stand in for it), is shown again.
  notice_again,
  // It died soon after it was loaded again: the window says so and waits for
  // the user rather than loading it in a loop.
  stopped_again,
  // The program's page is loaded again, with a note saying why.
  reload,
};

PageRecovery page_recovery(bool notice_pending, bool loaded_again_lately);

}  // namespace dusklane::shell
