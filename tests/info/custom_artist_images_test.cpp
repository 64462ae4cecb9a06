// Custom artist pictures against the fake library server's picture routes:
// the checks a chosen file passes before it is read whole or sent, the
// upload and restore bodies, and what the cache keeps afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "audio_fixtures.hpp"
#include "db/caches.hpp"
#include "fakes/server/fake_artist_images.hpp"
#include "info/artist_images.hpp"
#include "info/custom_artist_images.hpp"
#include "info_fixture.hpp"
#include "platform/encoding.hpp"
#include "server/artist_uploads.hpp"

namespace dusklane::info {
namespace {
namespace fs = std::filesystem;
using fakes::FakeArtist;
using fakes::FakeArtistImages;
using fakes::FakeLibraryServer;
using fakes::FakePicture;
using library::testing::write_file;

constexpr const char* kNotAPicture = "Please choose a JPEG, PNG, WebP, GIF, or BMP image";

std::string data_url(const std::string& type, const std::string& bytes) {
  return "data:" + type + ";base64," + encoding::base64_encode(bytes);
}

// Runs uploads and restores against a fake server that knows two artists: Nina, with an automatic
// picture, and Joe, with none. Tests compare three places: the answer, the picture the server
// holds, and the cache row.
class CustomArtistImages : public testing::InfoTest {
 protected:
  void SetUp() override {
    InfoTest::SetUp();
    use_server(server_.origin(), server_.options().username, server_.options().password);
  }

  // The path is wrapped in spaces, so every upload through this helper also shows that they are
  // trimmed off.
  TextResult<std::optional<ArtistImage>> upload(const fs::path& file, const std::string& name = "Nina") {
    return upload_custom_artist_image(services(), db_path(), name, " " + file.string() + " ");
  }
  TextResult<std::optional<ArtistImage>> restore(const std::string& name = "Nina") {
    return restore_automatic_artist_image(services(), db_path(), name);
  }
  // Counts changes sent to the server. Other requests are left out, since reading a picture is
  // allowed where changing one is not.
  std::size_t posts() const {
    std::size_t n = 0;
    for (const auto& request : server_.requests()) n += request.method == "POST";
    return n;
  }

  // Pictures by their signatures, which is all the program looks at; made
  // here rather than by ffmpeg into a folder other test processes share.
  const std::string automatic_ = std::string("\x89PNG\r\n\x1a\n", 8) + "automatic picture";
  // Starts with another signature than automatic_, so the type in an answer, image/jpeg or
  // image/png, tells which of the two pictures came back.
  const std::string own_ = std::string("\xff\xd8\xff\xe0", 4) + "own picture";
  FakeLibraryServer server_;
  // Built on server_, so it must be declared after it.
  FakeArtistImages images_{server_, {{"1", "Nina", FakePicture{automatic_, "image/png"}}, {"2", "Joe", std::nullopt}}};
  library::testing::TempDir files_;
};

// Walks the full circle: the upload replaces the picture on the server and in the cache, and the
// restore brings the automatic one back. The spaces around the names must be gone from the bodies,
// and the extension counts in capitals too.
TEST_F(CustomArtistImages, UploadThenRestoreTheAutomaticPicture) {
  const fs::path file = files_ / "Nina.JPEG";
  write_file(file, own_);
  const auto uploaded = upload(file, "  Nina ");
  ASSERT_TRUE(uploaded) << uploaded.error();
  ASSERT_TRUE(*uploaded);
  EXPECT_EQ((*uploaded)->url, data_url("image/jpeg", own_));
  EXPECT_EQ(images_.manual_picture("Nina"), (FakePicture{own_, "image/jpeg"}));
  // The cache answers the new picture from now on.
  const auto cached = get_artist_image(services(), db_path(), "Nina");
  // The first test is for an error, the second for an answer without a picture.
  ASSERT_TRUE(cached && *cached);
  EXPECT_EQ((*cached)->url, data_url("image/jpeg", own_));

  const auto restored = restore(" Nina");
  ASSERT_TRUE(restored) << restored.error();
  ASSERT_TRUE(*restored);
  EXPECT_EQ((*restored)->url, data_url("image/png", automatic_));
  EXPECT_FALSE(images_.manual_picture("Nina"));

  // The bodies are compared as text, so the order of the fields and the explicit nulls count. An
  // upload sets isManual and sends bytes; a restore sets clearManual and sends none.
  const auto bodies = images_.change_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], R"({"name":"Nina","url":null,"contentType":"image/jpeg","dataBase64":")" +
                           encoding::base64_encode(own_) + R"(","clearManual":false,"isManual":true})");
  EXPECT_EQ(bodies[1],
            R"({"name":"Nina","url":null,"contentType":null,"dataBase64":null,"clearManual":true,"isManual":false})");
}

// The cases also fix the order of the checks. The empty file is reported as empty despite its
// .tiff name, and the huge one as too big although its bytes are no picture. After that both the
// extension and the signature must fit: own_ is refused as .tiff, and plain words are refused as
// .png.
TEST_F(CustomArtistImages, AFileIsJudgedBeforeItIsReadWholeOrSent) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"empty.tiff", "", "The selected artist image file was empty"},
      {"huge.png", std::string(server::kMaxArtistUploadBytes + 1, 'x'),
       "The selected artist image exceeds the backend's 12 MB limit"},
      {"picture.tiff", own_, kNotAPicture},
      {"picture.svg", "<svg/>", kNotAPicture},
      {"picture", own_, kNotAPicture},
      // The name claims a picture; the bytes are none.
      {"notes.png", "plain words, not a picture", kNotAPicture},
  };
  for (const Case& c : cases) {
    const fs::path file = files_ / c.name;
    write_file(file, c.bytes);
    const auto answer = upload(file);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.text) << c.name;
  }
  const fs::path missing = files_ / "missing.png";
  const auto unreadable = upload(missing);
  ASSERT_FALSE(unreadable);
  // The message names the path without the spaces that upload() adds.
  EXPECT_EQ(unreadable.error(), "Unable to read artist image from " + missing.string());
  // A pipe is no picture file, and its open must not wait for a writer.
  const fs::path pipe = files_ / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto from_pipe = upload(pipe);
  ASSERT_FALSE(from_pipe);
  EXPECT_EQ(from_pipe.error(), "Unable to read artist image from " + pipe.string());
  // Covers the table above as well: none of the refused files led to a change on the server.
  EXPECT_EQ(posts(), 0u);
}

// Together with huge.png, which is one byte longer and refused, this pins the limit exactly.
TEST_F(CustomArtistImages, TheSizeLimitIsInclusive) {
  // A real picture padded to exactly the limit: its signature still leads.
  std::string bytes = own_;
  bytes.resize(server::kMaxArtistUploadBytes, '\0');
  const fs::path file = files_ / "limit.jpg";
  write_file(file, bytes);
  const auto uploaded = upload(file);
  ASSERT_TRUE(uploaded) << uploaded.error();
  // The server must hold all the bytes, padding included, so nothing was cut off on the way.
  EXPECT_EQ(images_.manual_picture("Nina")->bytes.size(), server::kMaxArtistUploadBytes);
}

// Each refusal is decided on this side, so no change reaches the server.
TEST_F(CustomArtistImages, RefusalsBeforeTheServer) {
  // Name and path are both blank, and the answer is an empty success, not the error about the
  // file: the name is looked at first.
  const auto blank_name = upload_custom_artist_image(services(), db_path(), "  ", "  ");
  ASSERT_TRUE(blank_name);
  EXPECT_FALSE(*blank_name);
  const auto blank_restore = restore("  ");
  ASSERT_TRUE(blank_restore);
  EXPECT_FALSE(*blank_restore);
  EXPECT_EQ(upload_custom_artist_image(services(), db_path(), "Nina", "  ").error(), "Please choose an image file");

  AppSettings settings = MUST(db::load_settings(db_path(), secrets_));
  settings.library_source = LibrarySource::local_folders;
  ASSERT_TRUE(db::save_settings(db_path(), settings, secrets_));
  // A good picture under a fitting name, so the library mode is the only reason left to refuse it.
  const fs::path file = files_ / "Nina.png";
  write_file(file, automatic_);
  EXPECT_EQ(upload(file).error(),
            "Custom artist photo uploads are available only in Dusklane Audio Library backend mode right now");
  EXPECT_EQ(restore().error(),
            "Automatic artist photo restore is available only in Dusklane Audio Library backend mode right now");
  EXPECT_EQ(posts(), 0u);

  // Back in server mode but without an address, the restore gets past the mode check and fails on
  // the next one.
  use_server(std::nullopt);
  EXPECT_EQ(restore().error(), "Dusklane Audio Library backend URL is not configured");
}

// The row exists with all its fields empty, which differs from having no row: it records that the
// server was asked and had nothing.
TEST_F(CustomArtistImages, AServerWithoutAPictureLeavesARememberedAbsence) {
  const auto restored = restore("Joe");
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_FALSE(*restored);
  const auto row = MUST(db::get_artist_image_record(db_path(), "Joe"));
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, (db::CachedArtistImage{std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(CustomArtistImages, ARefusedChangeKeepsTheCachedPicture) {
  // Fills the cache while the server still answers, so there is a row to lose.
  ASSERT_TRUE(get_artist_image(services(), db_path(), "Nina"));
  const auto before = MUST(db::get_artist_image_record(db_path(), "Nina"));
  // Set only after that first lookup, so the failure meets the upload.
  server_.set_knob("/api/tessan/desktop/artist-image", fakes::Knob::error(500, "storage full"));
  const fs::path file = files_ / "Nina.png";
  write_file(file, automatic_);
  const auto answer = upload(file);
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("storage full"), std::string::npos) << answer.error();
  // The whole row must be unchanged: the cache may be written only once the server has accepted
  // the change.
  EXPECT_EQ(MUST(db::get_artist_image_record(db_path(), "Nina")), before);
}

}  // namespace
}  // namespace dusklane::info
