// The picture file cache: file names from the key, extensions from the type,
// which data URLs it takes, and reading back only from its own folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "audio_fixtures.hpp"
#include "cover_fixtures.hpp"
#include "media/asset_cache.hpp"

namespace dusklane::media {
namespace {
namespace fs = std::filesystem;
using info::testing::data_url;
using info::testing::solid_image;
using library::testing::TempDir;
using library::testing::write_file;

// Pins down a cache that turns data URLs into files and files back into data URLs. Writing places
// the bytes in a folder per kind beside the database, under a name made from the key's hash and
// the header's type. Reading takes a path, accepts it only inside that kind's folder, and derives
// the type from the bytes. The helpers cache() and read() count an error as a test failure and
// pass on an empty answer, so tests that expect an error call the library functions directly.
class AssetCache : public ::testing::Test {
 protected:
  // No test creates this database file; its parent folder is what places the cache.
  fs::path db_path() const { return app_.path() / "library.sqlite"; }
  fs::path covers() const { return app_.path() / "asset-cache" / "covers"; }

  // Two kinds of no are kept apart: an error fails the test, while a refused URL comes back as an
  // empty optional for the caller to judge.
  std::optional<CachedAsset> cache(const std::string& key, const std::string& url) {
    auto cached = cache_data_url_asset(db_path(), "covers", key, url);
    EXPECT_TRUE(cached) << (cached ? "" : cached.error().full_text());
    return cached ? *cached : std::nullopt;
  }
  std::optional<std::string> read(const fs::path& file) {
    auto url = cached_asset_data_url(db_path(), "covers", file);
    EXPECT_TRUE(url) << (url ? "" : url.error().full_text());
    return url ? *url : std::nullopt;
  }

  TempDir app_;
};

TEST(AssetFileName, IsTheKeysFnv1aHashIn16HexDigits) {
  EXPECT_EQ(asset_file_stem(""), "cbf29ce484222325");
  // The hash has 15 significant digits, so it is padded to 16 and all stems have the same length.
  EXPECT_EQ(asset_file_stem("key-200"), "0cbf70b501fcff6b");  // a hash below 2^60 keeps its zero
  EXPECT_EQ(asset_file_stem("tessan-track:42"), "2364feba946d9d73");
}

TEST(AssetFileName, ExtensionFollowsTheContentType) {
  // Letter case, outer spaces and anything after a semicolon are ignored, so "image/jpeg;png" is
  // still jpg. Types outside the known ones fall back to jpg as well.
  const std::pair<const char*, const char*> cases[] = {
      {"image/png", "png"},     {"IMAGE/PNG; q=1", "png"}, {"image/webp", "webp"},   {"image/gif", "gif"},
      {"image/bmp", "bmp"},     {"image/jpeg", "jpg"},     {"image/svg+xml", "jpg"}, {"text/html", "jpg"},
      {" image/x-png ", "png"}, {"image/jpeg;png", "jpg"},
  };
  for (const auto& [type, extension] : cases) EXPECT_EQ(extension_for_content_type(type), extension) << type;
}

TEST_F(AssetCache, WritesTheBytesUnderTheKeysNameAndKeepsTheHeadersType) {
  // The same PNG bytes go under every declared type, which separates what follows the header from
  // what follows the bytes.
  const std::string png = solid_image("red", "png");
  const struct {
    const char* type;
    const char* extension;
  } cases[] = {{"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/webp", "webp"}, {"image/svg+xml", "jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::optional<CachedAsset> asset = cache("tessan-track:42", data_url(c.type, png));
    ASSERT_TRUE(asset);
    // The key stays the same, so only the extension changes between rounds. JPEG and SVG both give
    // jpg, so the last round writes to the file of the second.
    EXPECT_EQ(asset->file, covers() / (std::string("2364feba946d9d73.") + c.extension));
    EXPECT_EQ(asset->content_type, c.type);
    // Reading ignores the declared type: a file stored as image/jpeg comes back as image/png.
    EXPECT_EQ(read(asset->file), data_url("image/png", png));
  }
}

TEST_F(AssetCache, TakesOnlyBase64DataUrlsWithATypeAndWritesNothingElse) {
  // In order: an upper-case scheme, no base64 mark, an empty type, a blank type, no comma, missing
  // padding, and a character outside the base64 alphabet.
  const std::string cases[] = {
      "DATA:image/png;base64,aGk=", "data:image/png,aGk=", "data:;base64,aGk=",
      "data: ;base64,aGk=",         "no comma at all",     "data:image/png;base64,aGk",
      "data:image/png;base64,a!k=",
  };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(cache("key", url));
  }
  // Refusal comes before any folder is made, so a rejected URL leaves no trace on disk.
  EXPECT_FALSE(fs::exists(app_.path() / "asset-cache"));
  // The base64 mark may be in any case, unlike the scheme. The bytes decode to "hi", which is no
  // picture: writing does not check that, reading does.
  EXPECT_TRUE(cache("key", "data:image/png;BASE64,aGk="));
}

TEST_F(AssetCache, ASecondTypeForTheSameKeyLeavesTheFirstFileBeside) {
  const std::string png = solid_image("red", "png");
  ASSERT_TRUE(cache("key", data_url("image/png", png)));
  const std::optional<CachedAsset> second = cache("key", data_url("image/jpeg", png));
  ASSERT_TRUE(second);
  // The extension is part of the file name, so the two types do not replace each other, and a
  // caller needs the returned path to know which file is meant.
  EXPECT_EQ(second->file.extension(), ".jpg");
  EXPECT_TRUE(fs::exists(covers() / (asset_file_stem("key") + ".png")));
}

TEST_F(AssetCache, WriteFailuresSayWhere) {
  // A bare file name has no parent folder, so there is nowhere to put the cache.
  auto no_parent = cache_data_url_asset("library.sqlite", "covers", "key", "data:image/png;base64,aGk=");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(error_text(no_parent.error()), "Unable to determine asset cache directory");

  write_file(app_.path() / "asset-cache", "a file where the folder should be");
  auto blocked = cache_data_url_asset(db_path(), "covers", "key", "data:image/png;base64,aGk=");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(error_text(blocked.error())
                  .starts_with("Unable to create asset cache directory at " +
                               (app_.path() / "asset-cache" / "covers").string() + ": "))
      << error_text(blocked.error());
  // The blocking file must go, or the folders for the next case could not be created.
  fs::remove(app_.path() / "asset-cache");

  // A folder sitting at the exact target name makes the write fail even for root, whom permissions
  // would not stop.
  fs::create_directories(covers() / (asset_file_stem("key") + ".png"));
  auto unwritable = cache_data_url_asset(db_path(), "covers", "key", "data:image/png;base64,aGk=");
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(
      error_text(unwritable.error())
          .starts_with("Unable to write cached artwork at " + (covers() / (asset_file_stem("key") + ".png")).string()))
      << error_text(unwritable.error());
}

TEST_F(AssetCache, ReadsBackWithTheTypeTheBytesShow) {
  const std::string png = solid_image("blue", "png");
  const std::string jpeg = solid_image("blue", "jpg");
  const struct {
    const char* name;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"a.PNG", png, "image/png"},
      {"b.jpeg", jpeg, "image/jpeg"},
      {"c", jpeg, "image/jpeg"},
      {"d.jpg", png, "image/png"},  // a name that lies does not decide
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written directly instead of through cache(), so the names are not hashes: reading depends on
    // the folder, not on the form of the name.
    write_file(covers() / c.name, c.bytes);
    EXPECT_EQ(read(covers() / c.name), data_url(c.type, c.bytes));
  }
}

TEST_F(AssetCache, AnswersNothingForAMissingFileAndFailsForAFolder) {
  EXPECT_FALSE(read(covers() / "missing.png"));
  // This folder lies inside the cache, so it passes the check of place and fails only when read.
  // The missing file above is an empty answer, not an error.
  fs::create_directories(covers() / "folder.png");
  auto folder = cached_asset_data_url(db_path(), "covers", covers() / "folder.png");
  ASSERT_FALSE(folder);
  EXPECT_TRUE(error_text(folder.error())
                  .starts_with("Unable to read cached artwork at " + (covers() / "folder.png").string() + ": "))
      << error_text(folder.error());
}

TEST_F(AssetCache, NeverReadsAFileOutsideItsOwnFolder) {
  const std::string png = solid_image("green", "png");
  write_file(app_.path() / "elsewhere.png", png);
  write_file(app_.path() / "asset-cache" / "artists" / "artist.png", png);
  fs::create_directories(covers());
  fs::create_symlink(app_.path() / "elsewhere.png", covers() / "link.png");
  // The second path begins with the cache folder's own path and the link really lies in it, so
  // comparing the text of the paths would let both through. They have to be resolved first.
  const fs::path cases[] = {
      app_.path() / "elsewhere.png",
      covers() / ".." / ".." / "elsewhere.png",
      app_.path() / "asset-cache" / "artists" / "artist.png",  // another kind's folder
      covers() / "link.png",                                   // a link that leads out
      covers(),                                                // the folder itself
      "/etc/passwd",
  };
  for (const fs::path& file : cases) EXPECT_FALSE(read(file)) << file;
  // The same bytes in the right place are read, so the refusals above come from the location and
  // not from the picture.
  write_file(covers() / "inside.png", png);
  EXPECT_TRUE(read(covers() / "inside.png"));
}

TEST_F(AssetCache, NeverHandsOnAFileThatIsNoAllowedPicture) {
  // Place and extension are both in order here, so only a look at the bytes can refuse the file.
  write_file(covers() / "page.png", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  EXPECT_FALSE(read(covers() / "page.png"));
}

}  // namespace
}  // namespace dusklane::media
