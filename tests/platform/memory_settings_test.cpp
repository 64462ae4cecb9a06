#include "platform/memory_settings.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace dusklane::memory {
namespace {

// Bytes the allocator holds in blocks mapped on their own.
std::size_t separately_mapped_bytes() { return mallinfo2().hblkhd; }

void* filled_block(std::size_t size) {
  void* block = std::malloc(size);
  std::memset(block, 1, size);
  return block;
}

TEST(LargeBlocks, StayMappedOnTheirOwnAfterALargerBlockIsFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer brings its own allocator";
#endif
  return_large_blocks_when_freed();
  // Left to itself, the allocator would now serve blocks up to 24 MiB from
  // its heap, where freeing them returns nothing.
  std::free(filled_block(24 << 20));

  const std::size_t before = separately_mapped_bytes();
  void* answer = filled_block(8 << 20);
  EXPECT_GE(separately_mapped_bytes(), before + (8 << 20));
  std::free(answer);
  EXPECT_EQ(separately_mapped_bytes(), before);
}

constexpr const char* kHeapPacing = "JSC_forceRAMSize";

TEST(WebMemory, PacesThePageHeapAndKeepsTheUsersChoice) {
  ::unsetenv(kHeapPacing);
  pace_page_garbage_collection();
  ASSERT_NE(std::getenv(kHeapPacing), nullptr);
  EXPECT_STREQ(std::getenv(kHeapPacing), "268435456");

  ::setenv(kHeapPacing, "4294967296", 1);
  pace_page_garbage_collection();
  EXPECT_STREQ(std::getenv(kHeapPacing), "4294967296");
  ::unsetenv(kHeapPacing);
}

}  // namespace
}  // namespace dusklane::memory
