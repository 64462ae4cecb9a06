/*
 * Checks how failures carry their reason through the program. An Error starts with a root message
 * and possibly a typed cause, and each added context becomes the text shown to the user while root
 * and cause stay readable underneath. The later tests cover the result types around it: copying,
 * comparing, and turning an Error into plain text.
 */
#include "platform/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace dusklane {
namespace {

// Smallest source of both outcomes for the tests below. Zero fails as well as negative numbers.
Result<int> parse_positive(int value) {
  if (value <= 0) return fail("value must be positive");
  return value;
}

TEST(Error, ErrorTextIsTheOutermostContextOnly) {
  auto result = with_context(parse_positive(-1), "Unable to read the count");
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), "Unable to read the count");
  EXPECT_EQ(result.error().root_message(), "value must be positive");
  // The full text runs from the outermost context to the root, joined by ": ".
  EXPECT_EQ(result.error().full_text(), "Unable to read the count: value must be positive");

  Error bare("plain");
  EXPECT_EQ(error_text(bare), "plain");
}

TEST(Error, SuccessPassesThroughContext) {
  auto result = with_context(parse_positive(3), "unused");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 3);
}

TEST(Error, TypedCausesSurviveAddedContext) {
  // The cause is kept as an error number apart from the message, so code can branch on is_os
  // without comparing texts, however much context is added.
  Error missing = Error::os(ENOENT, "open /nowhere");
  missing.context("Unable to read the file");
  EXPECT_TRUE(missing.is_os(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(missing.is_os(std::errc::permission_denied));
  EXPECT_EQ(missing.root_message(), "open /nowhere: No such file or directory");

  Error rows("Query returned no rows", ErrorCause::no_rows);
  // Called on an rvalue, context() can be chained, and the no_rows mark is still there on what it
  // returns.
  EXPECT_TRUE(std::move(rows).context("outer").is_no_rows());

  EXPECT_EQ(Error::http(503, "Service Unavailable").http_status(), 503);
}

// A success holding false must not turn into true by converting through
// the base's operator bool when copied from a non-const lvalue.
template <class Outcome>
void expect_copies_keep_false(const char* name) {
  Outcome success = false;
  Outcome copied = success;
  // Starts as true so that the assignment below has something to overwrite; starting from false
  // would hide an assignment that does nothing.
  Outcome assigned = true;
  assigned = success;
  for (const Outcome* copy : {&copied, &assigned}) {
    ASSERT_TRUE(copy->has_value()) << name;
    EXPECT_FALSE(**copy) << name;
  }
}

TEST(Error, OutcomesCopyTheirValueNotTheirSuccess) {
  expect_copies_keep_false<Result<bool>>("Result");
  expect_copies_keep_false<TextResult<bool>>("TextResult");
}

TEST(Error, CommandAnswersCompareByValueOrText) {
  const TextResult<int> one = 1;
  const TextResult<int> refused = std::unexpected(std::string("refused"));
  struct Case {
    TextResult<int> other;
    bool equals_one;
    bool equals_refused;
  };
  // A value never equals a refusal, and two refusals are equal only if their texts are.
  const Case cases[] = {
      {1, true, false},
      {2, false, false},
      {std::unexpected(std::string("refused")), false, true},
      {std::unexpected(std::string("other")), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.other == one, c.equals_one);
    EXPECT_EQ(c.other == refused, c.equals_refused);
  }
  EXPECT_TRUE(as_text(parse_positive(3)) == TextResult<int>(3));
  // as_text replaces the Error by its text. No context was added here, so that text is the root
  // message itself.
  EXPECT_TRUE(as_text(parse_positive(-1)) == TextResult<int>(std::unexpected(std::string("value must be positive"))));
}

}  // namespace
}  // namespace dusklane
