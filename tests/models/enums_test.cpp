/*
 * Checks how enumerations cross the JSON boundary and how a gender is recovered from stored text.
 * A template sends the variants of a type through to_json and back. Two table tests then read
 * ThemeMode input as a parsed argument value and as raw text, because the two readers word some
 * faults differently. The last test covers a more lenient parser that answers unknown text with an
 * empty optional instead of an error.
 */
#include "read_both.hpp"

namespace dusklane {
namespace {

using testing::text_error;
using testing::value_error;

template <class E>
void expect_every_variant_round_trips() {
  // The index is cast straight to E, so the enumerators must count up from 0 in the order of the
  // names table.
  for (std::size_t i = 0; i < json::EnumTraits<E>::names.size(); ++i) {
    const E e = static_cast<E>(i);
    const std::string text = json::to_json(e);
    EXPECT_EQ(text, "\"" + std::string(json::wire_name(e)) + "\"");
    auto back = json::from_json_text<E>(text);
    // A failed ASSERT leaves just this helper, before the empty result is dereferenced; the
    // calling test goes on with its next enumeration.
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, e);
  }
}

TEST(Enumerations, EveryVariantRoundTrips) {
  expect_every_variant_round_trips<ThemeMode>();
  expect_every_variant_round_trips<EqualizerPreset>();
  expect_every_variant_round_trips<AudioQuality>();
  expect_every_variant_round_trips<MetadataEditMode>();
  expect_every_variant_round_trips<LibrarySource>();
  expect_every_variant_round_trips<RepeatMode>();
  expect_every_variant_round_trips<TrackBpmAdjustment>();
  expect_every_variant_round_trips<CollectionOwnedFormat>();
  expect_every_variant_round_trips<CollectionArchiveStatus>();
  expect_every_variant_round_trips<CollectionReleaseStatus>();
  expect_every_variant_round_trips<CollectionReleaseSource>();
  expect_every_variant_round_trips<CollectionLookupMode>();
  expect_every_variant_round_trips<CollectionLookupStatus>();
  expect_every_variant_round_trips<AlbumMetadataRefreshStatus>();
  expect_every_variant_round_trips<ArtistGender>();
  EXPECT_EQ(json::wire_name(TrackBpmAdjustment::double_), "double");
}

TEST(Enumerations, ArgumentValueFaults) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Names match exactly, without trimming or case folding. A variant may also come as a one-key
  // object whose value is null; zero or two keys give the same fault.
  const Case cases[] = {
      {R"("dark")", "<ok>"},
      {R"({"dark":null})", "<ok>"},
      {R"("Dark")", "unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {R"("DARK")", "unknown variant `DARK`, expected one of `system`, `light`, `dark`"},
      {R"(" dark")", "unknown variant ` dark`, expected one of `system`, `light`, `dark`"},
      {R"({"Dark":null})", "unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {R"({"dark":1})", "invalid type: integer `1`, expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"dark":null,"light":null})", "invalid value: map, expected map with a single key"},
      {"2", "invalid type: integer `2`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["dark"])", "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_error<ThemeMode>(c.text), c.error) << c.text;
  // With two variants the message joins them with "or" instead of "expected one of".
  EXPECT_EQ(value_error<MetadataEditMode>(R"("files")"),
            "unknown variant `files`, expected `tessan_only` or `write_to_files`");
}

TEST(Enumerations, TextFaults) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // The column is that of the last character consumed or the one refused: in {"dark":1} the 1
  // stands at column 9. After {"dark":null the reader wants the closing brace, so a second key
  // fails at column 12, the end of null.
  const Case cases[] = {
      {R"( {"dark" : null} )", "<ok>"},
      {R"("Dark")", "unknown variant `Dark`, expected one of `system`, `light`, `dark` at line 1 column 6"},
      {R"({"dark":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
      {"{}", "expected value at line 1 column 2"},
      {R"({"dark":null,"light":null})", "expected value at line 1 column 12"},
      {"2", "expected value at line 1 column 1"},
      {"null", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error<ThemeMode>(c.text), c.error) << c.text;
}

TEST(Enumerations, ArtistGenderFromStoredText) {
  struct Case {
    std::string_view stored;
    std::optional<ArtistGender> gender;
  };
  // Case and outer white space are ignored, and the two-word names accept several separators. A
  // separator must still be there, and just once: "nonbinary" and a doubled space give no gender.
  const Case cases[] = {
      {"female", ArtistGender::female},
      {"  MALE\n", ArtistGender::male},
      {"Non-Binary", ArtistGender::non_binary},
      {"non_binary", ArtistGender::non_binary},
      {"Other", ArtistGender::other},
      {"not applicable", ArtistGender::not_applicable},
      {"NOT_APPLICABLE", ArtistGender::not_applicable},
      {"\u00a0female\u2003", ArtistGender::female},  // Unicode white space
      {"", std::nullopt},
      {"nonbinary", std::nullopt},
      {"not  applicable", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(artist_gender_from_db_str(c.stored), c.gender) << c.stored;
}

}  // namespace
}  // namespace dusklane
