/*
 * Checks SparseText against std::optional<std::string>: both must agree on presence, value and
 * equality, copies must be independent, and the JSON form is null or a string.
 */
#include "models/sparse_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "json/json.hpp"

namespace dusklane {
namespace {

using namespace std::string_literals;

TEST(SparseText, HoldsWhatAnOptionalTextHolds) {
  // No text and an empty text are separate cases and must compare unequal. The s suffix keeps the
  // bytes after the embedded zero, which a plain literal conversion would cut off.
  const std::optional<std::string> cases[] = {
      std::nullopt, ""s, "a"s, "Bebop"s, "2024-02-03 04:05:06"s, "Трек with a \0 inside"s, std::string(70000, 'x'),
  };
  for (const auto& text : cases) {
    // The cut at 24 bytes keeps the 70000-character case from flooding a failure message.
    SCOPED_TRACE(text ? text->substr(0, 24) : "(none)");
    const SparseText sparse(text);
    EXPECT_EQ(sparse.has_value(), text.has_value());
    EXPECT_EQ(sparse.optional(), text);
    EXPECT_EQ(sparse.value_or("fallback"), text ? std::string_view(*text) : "fallback");
    EXPECT_EQ(SparseText(sparse), sparse);
    for (const auto& other : cases) EXPECT_EQ(SparseText(other) == sparse, other == text);
  }
}

TEST(SparseText, CopiesAreTheirOwn) {
  SparseText original("Bebop");
  SparseText copy = original;
  original = "Hard bop";
  EXPECT_EQ(*copy, "Bebop");
  copy.reset();
  EXPECT_EQ(copy, std::nullopt);
  EXPECT_EQ(*original, "Hard bop");
  SparseText moved = std::move(original);
  EXPECT_EQ(*moved, "Hard bop");
}

TEST(SparseText, ReadsAndWritesNullOrTheText) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"null", std::nullopt}, {R"("")", ""s}, {R"("Bebop \"live\"")", R"(Bebop "live")"s}};
  for (const auto& [json_text, text] : cases) {
    SCOPED_TRACE(json_text);
    EXPECT_EQ(json::to_json(SparseText(text)), json_text);
    // Null is a successful read that holds no text, while the number below is a failed read.
    auto read = json::from_json_text<SparseText>(json_text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->optional(), text);
  }
  EXPECT_FALSE(json::from_json_text<SparseText>("12").has_value());
}

}  // namespace
}  // namespace dusklane
