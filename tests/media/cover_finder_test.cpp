// Finding a file's cover: sidecar names and their priority, the first
// picture of each tag family, and files whose picture or tags are damaged.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "audio_fixtures.hpp"
#include "cover_fixtures.hpp"
#include "media/cover_finder.hpp"

namespace dusklane::media {
namespace {
namespace fs = std::filesystem;
using info::testing::data_url;
using info::testing::embed_picture;
using info::testing::solid_image;
using library::testing::Format;
using library::testing::make_audio;
using library::testing::TempDir;
using library::testing::write_file;

// Looks up the cover of an audio file and checks which picture wins: an image file beside the
// track goes before one in its tags, and the answer is a data URL with "sidecar" or "embedded" as
// its source. Each case builds its own album folder with a generated track, adds or damages
// pictures, and asks through this helper. An error is recorded as a test failure and turned into
// an empty answer, so a test that expects no cover also demands that no error occurred.
std::optional<CoverArt> cover_of(const fs::path& file) {
  auto cover = find_cover_for(file.string());
  EXPECT_TRUE(cover) << (cover ? "" : cover.error().full_text());
  return cover ? *cover : std::nullopt;
}

TEST(SidecarCover, StemOrderGoesBeforeExtensionOrderAndLetterCaseIsIgnored) {
  // Different colours and formats give different bytes, so the data URL in the answer tells which
  // file was taken.
  const std::string red = solid_image("red", "png");
  const std::string green = solid_image("green", "jpg");
  const std::string blue = solid_image("blue", "webp");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::string chosen;                                      // the winning bytes; empty: none
    // The content type expected in the data URL; not looked at when no cover is expected.
    const char* type;
  };
  // The order shown is cover before folder, front before album, album before albumart. In the
  // first row Cover.PNG beats folder.jpg although JPEG goes before PNG, because the extension only
  // decides between files with the same stem. In "never these" the whole stem must match, so
  // "cover.front" does not count, and neither does a name without a stem or without an extension.
  const Case cases[] = {
      {"stem before extension", {{"folder.jpg", green}, {"Cover.PNG", red}}, red, "image/png"},
      {"jpeg before png", {{"cover.png", red}, {"cover.jpeg", green}}, green, "image/jpeg"},
      {"jpeg before webp", {{"cover.webp", blue}, {"cover.jpeg", green}}, green, "image/jpeg"},
      {"webp alone", {{"ARTWORK.WebP", blue}}, blue, "image/webp"},
      {"front before album", {{"album.jpg", green}, {"front.png", red}}, red, "image/png"},
      {"albumart after album", {{"albumart.jpg", green}, {"album.png", red}}, red, "image/png"},
      {"never these",
       {{"cover.gif", solid_image("red", "gif")},
        {"cover.front.jpg", green},
        {"back.jpg", green},
        {".jpg", green},
        {"cover", green}},
       "",
       ""},
      // Not a picture the page may be handed: the next name is taken.
      {"broken sidecar passed over",
       {{"cover.jpg", info::testing::kNotAPicture}, {"folder.png", red}},
       red,
       "image/png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so a picture from an earlier row cannot win a later one.
    TempDir album;
    // The track gets no embedded picture, so an empty answer really means that no sidecar was
    // accepted.
    const fs::path track = make_audio(Format::mp3, album / "01 Song.mp3");
    for (const auto& [name, bytes] : c.files) write_file(album / name, bytes);
    const std::optional<CoverArt> cover = cover_of(track);
    if (c.chosen.empty()) {
      EXPECT_FALSE(cover);
      continue;
    }
    ASSERT_TRUE(cover);
    // The comparison covers the source too, so the right picture found by the wrong route would
    // fail.
    EXPECT_EQ(*cover, (CoverArt{data_url(c.type, c.chosen), "sidecar"}));
  }
}

TEST(SidecarCover, ASubFolderNamedLikeACoverIsNotTaken) {
  TempDir album;
  const fs::path track = make_audio(Format::flac, album / "01 Song.flac");
  // The folder holds the name with the highest priority. The search has to pass over it and go on
  // to folder.jpg, not stop or fail.
  fs::create_directories(album / "cover.jpg");
  write_file(album / "folder.jpg", solid_image("green", "jpg"));
  // An empty optional never equals a cover, so this one line also checks that something was found.
  // The expected picture is generated anew, which relies on equal arguments giving equal bytes.
  EXPECT_EQ(cover_of(track), (CoverArt{data_url("image/jpeg", solid_image("green", "jpg")), "sidecar"}));
}

TEST(SidecarCover, BeatsAnEmbeddedPicture) {
  TempDir album;
  const fs::path track = make_audio(Format::mp3, album / "01 Song.mp3");
  // Both pictures are sound and differ in colour, so the green one can only have come from the
  // file beside the track.
  embed_picture(track, solid_image("red", "png"), "image/png");
  write_file(album / "cover.jpg", solid_image("green", "jpg"));
  EXPECT_EQ(cover_of(track), (CoverArt{data_url("image/jpeg", solid_image("green", "jpg")), "sidecar"}));
}

TEST(EmbeddedCover, IsTheFirstPictureOfEachTagFamily) {
  // picture_format is what the bytes really are, declared is what the tag claims, and type is what
  // the answer must say. The second row claims image/x-unknown for a JPEG and must still give
  // image/jpeg.
  const struct {
    Format format;
    const char* picture_format;
    const char* declared;
    const char* type;
  } cases[] = {
      {Format::mp3, "png", "image/png", "image/png"},     {Format::mp3, "jpg", "image/x-unknown", "image/jpeg"},
      {Format::mp3, "png", "image/jpeg", "image/png"},  // the bytes decide, not the declared type
      {Format::flac, "jpg", "image/jpeg", "image/jpeg"},  {Format::m4a, "png", "image/png", "image/png"},
      {Format::m4a, "jpg", "image/jpeg", "image/jpeg"},   {Format::ogg, "gif", "image/gif", "image/gif"},
      {Format::opus, "webp", "image/webp", "image/webp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(library::testing::extension_of(c.format) + " " + c.declared);
    TempDir album;
    // The file name carries the extension of its format, since a file with an unknown extension
    // gives no embedded cover at all.
    const fs::path track = make_audio(c.format, album / ("01 Song." + library::testing::extension_of(c.format)));
    const std::string first = solid_image("#3366cc", c.picture_format);
    embed_picture(track, first, c.declared);
    // The yellow picture goes in second and must lose. The M4A rows hold a single picture, so they
    // check that it is found and typed, not the choice among several.
    if (c.format != Format::m4a) embed_picture(track, solid_image("yellow", "png"), "image/png");
    EXPECT_EQ(cover_of(track), (CoverArt{data_url(c.type, first), "embedded"}));
  }
}

TEST(EmbeddedCover, ABackCoverAloneIsTaken) {
  TempDir album;
  const fs::path track = make_audio(Format::mp3, album / "01 Song.mp3");
  // With no front cover to prefer, the back cover is used. Beside the track it is different: a
  // file named back.jpg is never taken.
  embed_picture(track, solid_image("red", "jpg"), "image/jpeg", /*back_cover=*/true);
  EXPECT_EQ(cover_of(track), (CoverArt{data_url("image/jpeg", solid_image("red", "jpg")), "embedded"}));
}

TEST(EmbeddedCover, TheMainTagComesFirstAndAnotherTagOnlyWithoutIt) {
  TempDir album;
  // ID3v2 is an MP3's main tag: its picture wins over the APE tag's.
  const fs::path both = make_audio(Format::mp3, album / "01 Both.mp3");
  // The APE picture is written first, so the ID3v2 picture does not win merely by having been
  // added earlier.
  info::testing::embed_ape_picture(both, solid_image("red", "png"));
  embed_picture(both, solid_image("green", "png"), "image/png");
  EXPECT_EQ(cover_of(both), (CoverArt{data_url("image/png", solid_image("green", "png")), "embedded"}));

  // The same red picture that lost above is taken here, where no ID3v2 picture was embedded.
  const fs::path ape_only = make_audio(Format::mp3, album / "02 Ape.mp3");
  info::testing::embed_ape_picture(ape_only, solid_image("red", "png"));
  EXPECT_EQ(cover_of(ape_only), (CoverArt{data_url("image/png", solid_image("red", "png")), "embedded"}));
}

TEST(EmbeddedCover, ADamagedPictureOrFileGivesNoCoverAndNoError) {
  const std::string truncated_block = "AAAAAwAAAAppbWFnZS9qcGVnAAAAAA==";  // a picture block cut short
  struct Case {
    const char* name;
    Format format;
    // Runs on a finished, valid file. It is a std::function and not a plain pointer because one of
    // the lambdas captures truncated_block.
    std::function<void(const fs::path&)> damage;
  };
  // The damage sits at different depths: a sound tag around bytes that are no allowed picture, a
  // comment that cannot be decoded, a picture block that ends early, and whole files that are cut,
  // noise or empty. The two ogg comment rows differ in that the first already fails as base64.
  const Case cases[] = {
      {"mp3 frame of text", Format::mp3,
       [](const fs::path& f) { embed_picture(f, info::testing::kNotAPicture, "image/jpeg"); }},
      {"mp3 empty frame", Format::mp3, [](const fs::path& f) { embed_picture(f, "", "image/png"); }},
      {"flac block of text", Format::flac,
       [](const fs::path& f) { embed_picture(f, info::testing::kNotAPicture, "image/png"); }},
      {"m4a covr of text", Format::m4a,
       [](const fs::path& f) { embed_picture(f, info::testing::kNotAPicture, "image/jpeg"); }},
      {"ogg svg picture", Format::ogg,
       [](const fs::path& f) { embed_picture(f, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"); }},
      {"ogg comment not base64", Format::ogg,
       [](const fs::path& f) { info::testing::set_xiph_field(f, "METADATA_BLOCK_PICTURE", "%%% not base64 %%%"); }},
      {"ogg comment cut short", Format::ogg,
       [&](const fs::path& f) { info::testing::set_xiph_field(f, "METADATA_BLOCK_PICTURE", truncated_block); }},
      {"mp3 cut in its tag", Format::mp3,
       [](const fs::path& f) {
         embed_picture(f, solid_image("red", "jpg", 64), "image/jpeg");
         // An ID3v2 tag stands at the start of the file and states its own size there. Cutting the
         // file after embedding keeps that header while the bytes it promises are gone.
         fs::resize_file(f, 200);
       }},
      {"flac of random bytes", Format::flac, [](const fs::path& f) { write_file(f, std::string(4096, '\x5a')); }},
      {"empty m4a", Format::m4a, [](const fs::path& f) { write_file(f, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir album;
    const fs::path track = make_audio(c.format, album / ("01 Song." + library::testing::extension_of(c.format)));
    c.damage(track);
    // Holds both halves of the rule, because cover_of fails the test if damage is reported as an
    // error instead of as no cover.
    EXPECT_FALSE(cover_of(track));
  }
}

TEST(EmbeddedCover, AFileTheTagReaderDoesNotKnowGivesNoCover) {
  TempDir album;
  const fs::path track = make_audio(Format::mp3, album / "01 Song.mp3");
  embed_picture(track, solid_image("red", "png"), "image/png");
  // Renamed only after the picture is in, so the tag inside is intact and the extension alone
  // makes the difference.
  fs::rename(track, album / "01 Song.xyz");
  EXPECT_FALSE(cover_of(album / "01 Song.xyz"));
  // The same bytes once more, this time under a name with no extension at all.
  fs::copy_file(album / "01 Song.xyz", album / "02 Song");
  EXPECT_FALSE(cover_of(album / "02 Song"));
}

TEST(SidecarCover, ADanglingLinkIsNoSidecar) {
  TempDir album;
  const fs::path track = make_audio(Format::mp3, album / "01 Song.mp3");
  // The link has the name with the highest priority, but its target does not exist. The track has
  // no picture of its own, so nothing is left to fall back on, and the broken link must not turn
  // into an error.
  fs::create_symlink(album / "nowhere.jpg", album / "cover.jpg");  // a dangling link is no regular file
  EXPECT_FALSE(cover_of(track));
}

}  // namespace
}  // namespace dusklane::media
