/*
 * Checks how the application settings are read and written. Theme, equalizer preset and library
 * roots are required; the other members fall back to defaults, and a fixed text shows the complete
 * result. Further tests cover the ten equalizer bands, whose fixed length and single precision
 * need rules of their own, then broken objects and the array form. Most accepted texts go through
 * both readers, and most rejected ones must give the same fault in both.
 */
#include "read_both.hpp"

namespace dusklane {
namespace {

using testing::expect_rejected_both_ways;
using testing::read_both_ways;
using testing::Rejected;
using testing::text_error;
using testing::value_error;

// Expected output for settings read from the three required members alone, given as "dark", "flat"
// and an empty list. A changed default or a new member has to be entered here, in record order.
constexpr std::string_view kDefaultsWritten =
    R"({"theme":"dark","accent_color":null,"equalizer_preset":"flat",)"
    R"("equalizer_bands":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"volume_leveling_enabled":false,)"
    R"("playback_quality":"streaming","download_quality":"original",)"
    R"("metadata_edit_mode":"tessan_only","library_source":"local_folders",)"
    R"("tessan_backend_url":null,"tessan_backend_username":null,"tessan_backend_password":null,)"
    R"("tracks_page_size":50,"last_maintenance_at":null,"last_loudness_analysis_at":null,)"
    R"("last_bpm_analysis_at":null,"library_roots":[]})";

TEST(SettingsRecord, MissingKeysTakeTheirDefaults) {
  // "bootstrap" is not a member of the record and is skipped, nested object included.
  const auto settings = read_both_ways<AppSettings>(
      R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"bootstrap":{"x":1}})");
  // The two qualities have different defaults, streaming for playback and original for download,
  // so swapping them would be noticed.
  EXPECT_EQ(settings.playback_quality, AudioQuality::streaming);
  EXPECT_EQ(settings.download_quality, AudioQuality::original);
  EXPECT_EQ(settings.tracks_page_size, 50u);
  EXPECT_EQ(json::to_json(settings), kDefaultsWritten);
  // Every member given, and read back unchanged.
  AppSettings full = settings;
  full.accent_color = "#12ab9f";
  full.equalizer_preset = EqualizerPreset::manual;
  // The value 0.1f has no exact binary form, so the round trip holds only if the writer gives
  // enough digits to restore the same float.
  full.equalizer_bands = {1.5f, -3.25f, 0.1f, 12.0f, -12.0f, 0.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  full.volume_leveling_enabled = true;
  full.playback_quality = AudioQuality::original;
  full.download_quality = AudioQuality::streaming;
  full.metadata_edit_mode = MetadataEditMode::write_to_files;
  full.library_source = LibrarySource::tessan_backend;
  full.tessan_backend_url = "https://music.example";
  full.tessan_backend_username = "me";
  full.tessan_backend_password = "pw";
  // A page size of zero survives the round trip; reading sets no lower limit beyond the unsigned
  // type.
  full.tracks_page_size = 0;
  full.last_maintenance_at = "2024-01-01T00:00:00Z";
  full.library_roots = {"/music", "/more"};
  EXPECT_EQ(read_both_ways<AppSettings>(json::to_json(full)), full);
}

TEST(SettingsRecord, BandsAreTenSinglePrecisionNumbers) {
  const auto settings = read_both_ways<AppSettings>(
      R"({"theme":"system","equalizer_preset":"manual","equalizer_bands":[1,2,3,4,5,6,7,8,9,10],)"
      R"("library_roots":[]})");
  const std::string text = json::to_json(settings);
  // Whole numbers are accepted for bands and written back with a decimal point, 1 as 1.0.
  EXPECT_NE(text.find(R"("equalizer_bands":[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0])"), std::string::npos);
  AppSettings odd = settings;
  // The band must be written as a float: widened to double first, 0.1f would print as
  // 0.10000000149011612. JSON has no NaN, so that band becomes null, and the untouched third band
  // follows as 3.0.
  odd.equalizer_bands[0] = 0.1f;
  odd.equalizer_bands[1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(json::to_json(odd).find(R"("equalizer_bands":[0.1,null,3.0)"), std::string::npos);

  // Left open on purpose; the eleven-band text below adds its last member and the closing brace.
  const std::string head = R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],)";
  // The band count is exact: nine values are refused, not padded with zeros. In the last case the
  // count is right, and the tenth element fails by its type.
  const Rejected cases[] = {
      {R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"equalizer_bands":[1,2,3,4,5,6,7,8,9]})",
       "invalid length 9, expected an array of length 10"},
      {R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"equalizer_bands":{}})",
       "invalid type: map, expected an array of length 10"},
      {R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"equalizer_bands":[1,2,3,4,5,6,7,8,9,"x"]})",
       R"(invalid type: string "x", expected f32)"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<AppSettings>(c);
  const std::string eleven = head + R"("equalizer_bands":[1,2,3,4,5,6,7,8,9,10,11]})";
  // The argument reader counts all eleven bands, while the text reader stops once the tenth is
  // filled. The 19 characters compared are just the words "trailing characters", which leaves the
  // position out of the check.
  EXPECT_EQ(value_error<AppSettings>(eleven), "invalid length 11, expected fewer elements in array");
  EXPECT_EQ(text_error<AppSettings>(eleven).substr(0, 19), "trailing characters");
}

TEST(SettingsRecord, Faults) {
  // When several required members are missing, the first in record order is named: with only
  // equalizer_preset given, that is theme and not library_roots. A repeated theme is refused even
  // though both values are equal. The u32 page size takes neither 50.0 nor -1, the first failing
  // by type and the second by value.
  const Rejected cases[] = {
      {R"({"theme":"dark","equalizer_preset":"flat"})", "missing field `library_roots`"},
      {R"({"equalizer_preset":"flat"})", "missing field `theme`"},
      {R"({"theme":"dark","library_roots":[]})", "missing field `equalizer_preset`"},
      {R"({"theme":"dark","equalizer_preset":"flat","library_roots":null})", "invalid type: null, expected a sequence"},
      {R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"tracks_page_size":50.0})",
       "invalid type: floating point `50.0`, expected u32"},
      {R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"tracks_page_size":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"theme":"dark"})", "duplicate field `theme`"},
      {R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"volume_leveling_enabled":null})",
       "invalid type: null, expected a boolean"},
      {R"({"theme":"dark","equalizer_preset":"loud","library_roots":[]})",
       "unknown variant `loud`, expected one of `flat`, `bass_boost`, `bass_treble_boost`, `vocal`, "
       "`treble_boost`, `lounge`, `manual`"},
      {R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"metadata_edit_mode":"files"})",
       "unknown variant `files`, expected `tessan_only` or `write_to_files`"},
      {"7", "invalid type: integer `7`, expected struct AppSettings"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<AppSettings>(c);
  // accent_color is nullable, so null is a proper value here, unlike for volume_leveling_enabled
  // in the table above.
  EXPECT_EQ(read_both_ways<AppSettings>(
                R"({"theme":"dark","equalizer_preset":"flat","library_roots":[],"accent_color":null})")
                .accent_color,
            std::nullopt);
}

TEST(SettingsRecord, ArrayFormNeedsAllSeventeen) {
  // The elements follow the member order of the defaults text above, with theme first and
  // library_roots last.
  const std::string seventeen = R"(["light",null,"vocal",[0,0,0,0,0,0,0,0,0,1],true,"original","original",)"
                                R"("write_to_files","tessan_backend","u","n","p",25,null,null,null,["/m"]])";
  const auto settings = read_both_ways<AppSettings>(seventeen);
  EXPECT_EQ(settings.theme, ThemeMode::light);
  EXPECT_EQ(settings.tracks_page_size, 25u);
  EXPECT_EQ(settings.library_roots, std::vector<std::string>{"/m"});
  struct Short {
    std::string_view text;
    int index;
  };
  // The index is the position of the first member that is missing and has no default. After "dark"
  // alone, accent_color at position 1 is filled in and equalizer_preset at 2 is not, giving 2.
  // Once the preset is there, positions 3 to 15 can be filled in and library_roots at 16 stops the
  // read, whether three or sixteen elements were given.
  const Short cases[] = {{"[]", 0},
                         {R"(["dark"])", 2},
                         {R"(["dark",null])", 2},
                         {R"(["dark",null,"flat"])", 16},
                         {R"(["dark",null,"flat",[0,0,0,0,0,0,0,0,0,0],true,"original","original",)"
                          R"("write_to_files","tessan_backend","u","n","p",25,null,null,null])",
                          16}};
  for (const Short& c : cases) {
    EXPECT_EQ(value_error<AppSettings>(c.text),
              "invalid length " + std::to_string(c.index) + ", expected struct AppSettings with 17 elements")
        << c.text;
  }
}

TEST(SettingsRecord, CopiesShareNothing) {
  AppSettings original;
  original.library_roots = {"/a"};
  AppSettings copy = original;
  // Growing the copy's list must leave the original with its one entry. A member that shared its
  // storage between copies would break this.
  copy.library_roots.push_back("/b");
  EXPECT_EQ(original.library_roots.size(), 1u);
}

}  // namespace
}  // namespace dusklane
