/*
 * Checks through the process environment that pacing sets the heap variable when it is unset and
 * keeps a value already there.
 */
#include "shell/web_memory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace dusklane::shell {
namespace {

constexpr const char* kHeapPacing = "JSC_forceRAMSize";

TEST(WebMemory, PacesThePageHeapAndKeepsTheUsersChoice) {
  ::unsetenv(kHeapPacing);
  // Needs the variable unset first, since an inherited value would be kept.
  pace_page_garbage_collection();
  ASSERT_NE(std::getenv(kHeapPacing), nullptr);
  EXPECT_STREQ(std::getenv(kHeapPacing), "536870912");

  ::setenv(kHeapPacing, "4294967296", 1);
  pace_page_garbage_collection();
  EXPECT_STREQ(std::getenv(kHeapPacing), "4294967296");
  ::unsetenv(kHeapPacing);
}

}  // namespace
}  // namespace dusklane::shell
