#include "platform/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace dusklane {
namespace {

Result<int> parse_positive(int value) {
  if (value <= 0) return fail("value must be positive");
  return value;
}

TEST(Error, ErrorTextIsTheOutermostContextOnly) {
  auto result = with_context(parse_positive(-1), "Unable to read the count");
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), "Unable to read the count");
  EXPECT_EQ(result.error().root_message(), "value must be positive");
  EXPECT_EQ(result.error().full_text(),
            "Unable to read the count: value must be positive");

  Error bare("plain");
  EXPECT_EQ(error_text(bare), "plain");
}

TEST(Error, SuccessPassesThroughContext) {
  auto result = with_context(parse_positive(3), "unused");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 3);
}

TEST(Error, TypedCausesSurviveAddedContext) {
  Error missing = Error::os(ENOENT, "open /nowhere");
  missing.context("Unable to read the file");
  EXPECT_TRUE(missing.is_os(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(missing.is_os(std::errc::permission_denied));
  EXPECT_EQ(missing.root_message(), "open /nowhere: No such file or directory");

  Error rows("Query returned no rows", ErrorCause::no_rows);
  EXPECT_TRUE(std::move(rows).context("outer").is_no_rows());

  EXPECT_EQ(Error::http(503, "Service Unavailable").http_status(), 503);
}

}  // namespace
}  // namespace dusklane
