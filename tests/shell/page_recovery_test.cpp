#include "shell/page_recovery.hpp"

#include <gtest/gtest.h>

namespace dusklane::shell {
namespace {

// A notice is asked for before the page that shows it has loaded (the
// library cannot be opened as the window opens): a process that dies in
// between must bring back that notice, not the program's page, which has
// no library to show.
TEST(PageRecovery, APendingNoticeComesBackEvenBeforeItWasShown) {
  struct Case {
    bool notice_pending;
    bool loaded_again_lately;
    PageRecovery expected;
  };
  const Case cases[] = {
      {true, false, PageRecovery::notice_again},
      {true, true, PageRecovery::notice_again},
      {false, true, PageRecovery::stopped_again},
      {false, false, PageRecovery::reload},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_recovery(c.notice_pending, c.loaded_again_lately), c.expected)
        << "notice pending " << c.notice_pending << ", loaded again lately " << c.loaded_again_lately;
  }
}

}  // namespace
}  // namespace dusklane::shell
