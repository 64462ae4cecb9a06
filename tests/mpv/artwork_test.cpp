// Cover file names.

#include <gtest/gtest.h>

#include "mpv/artwork.hpp"

namespace dusklane::mpv {
namespace {

TEST(CoverFileName, SipHash13WithZeroKeysOverTitleThenImage) {
  // Reference values from an independent SipHash-1-3 implementation.
  EXPECT_EQ(siphash13("abc"), static_cast<std::uint64_t>(-4594863902769663758LL));
  EXPECT_EQ(siphash13("hello world, this is longer"), static_cast<std::uint64_t>(-3483295518001240135LL));
  // Title and image are hashed as one run of text without a separator, so both calls hash "abc".
  EXPECT_EQ(cover_file_name("ab", "c", "png"), cover_file_name("a", "bc", "png"));
  // The digits are the hash of "abc" from above: -4594863902769663758 taken as unsigned is
  // c03bc3a0042630f2 in hex.
  EXPECT_EQ(cover_file_name("ab", "c", "png"), "cover-c03bc3a0042630f2.png");
}

TEST(CoverFileName, UnknownExtensionsBecomeJpg) {
  EXPECT_EQ(normalize_cover_extension("webp"), "webp");
  EXPECT_EQ(normalize_cover_extension("jpeg"), "jpeg");
  EXPECT_EQ(normalize_cover_extension("gif"), "jpg");
}

}  // namespace
}  // namespace dusklane::mpv
