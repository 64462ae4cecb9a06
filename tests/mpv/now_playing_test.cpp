// Validation and decoding of the now-playing reports.

#include <gtest/gtest.h>

#include "now_playing/now_playing.hpp"

namespace dusklane::now_playing {
namespace {

// Checks what the now-playing reports let through: metadata texts, artwork sent as data URLs, and
// the commands that work with the player lock. The first two tests call the validation and
// decoding directly with tables of cases. The last goes through the commands with a controller
// whose player is never started, so the outcome depends on the lock and not on playback.
TEST(NowPlayingMetadata, NulBytesAreRefusedUnlessTheTitleIsBlank) {
  using namespace std::string_literals;
  struct Case {
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    bool accepted;
  };
  // The s suffix keeps the full length of the literal. Without it the string would end at the NUL
  // byte, and the row would test nothing.
  const Case cases[] = {
      {"Song", "Artist", "Album", true},          {"So\0ng"s, std::nullopt, std::nullopt, false},
      {"Song", "Ar\0tist"s, std::nullopt, false}, {"Song", std::nullopt, "Al\0bum"s, false},
      {"  ", "Ar\0tist"s, std::nullopt, true},  // a blank title skips the checks
  };
  for (const auto& c : cases) {
    NowPlayingMetadata metadata;
    metadata.title = c.title;
    metadata.artist = c.artist;
    metadata.album = c.album;
    auto result = update_metadata(metadata);
    EXPECT_EQ(result.has_value(), c.accepted) << c.title;
    if (!result) {
      EXPECT_EQ(error_text(result.error()), "Now Playing metadata cannot contain NUL bytes");
    }
  }
}

TEST(NowPlayingArtwork, DataUrlsGiveBytesAndAnExtension) {
  struct Case {
    const char* url;
    std::optional<std::string> extension;  // none: no image
    std::string bytes;
  };
  // aGk= decodes to "hi". An extra parameter before base64 makes the extension jpg even for a PNG,
  // and an empty payload is still an image. Missing padding is refused, and so is aGl=, whose
  // unused last bits are not zero.
  const Case cases[] = {
      {"data:image/png;base64,aGk=", "png", "hi"},           {"DATA:IMAGE/PNG;base64,aGk=", "png", "hi"},
      {"data:image/webp;base64,aGk=", "webp", "hi"},         {"data:image/jpeg;base64,aGk=", "jpg", "hi"},
      {"data:image/png;charset=x;base64,aGk=", "jpg", "hi"}, {"data:image/png;base64,", "png", ""},
      {"https://example.com/cover.png", std::nullopt, ""},   {"data:image/png;base64,aGk", std::nullopt, ""},
      {"data:image/png;base64,aGl=", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto image = artwork_bytes_from_data_url(c.url);
    ASSERT_EQ(image.has_value(), c.extension.has_value()) << c.url;
    if (!image) continue;
    EXPECT_EQ(image->extension, *c.extension) << c.url;
    EXPECT_EQ(image->bytes, c.bytes) << c.url;
  }
}

TEST(NowPlayingCommands, PoisonedLockAndPreservedArtwork) {
  mpv::PlayerLock player(mpv::MpvController("/tmp/dl-np-unused.sock", EqualizerPreset::flat, {}, std::nullopt));
  NowPlayingMetadata metadata;
  metadata.title = "Song";
  metadata.artwork_data_url = "data:image/png;base64,aGk=";
  metadata.preserve_artwork = true;
  EXPECT_TRUE(update_now_playing_metadata(player, metadata));  // nothing reaches the player

  try {
    // The guard must be alive when the exception leaves the block: its destruction during
    // unwinding is what poisons the lock.
    auto guard = player.lock();
    throw 1;
  } catch (int) {
  }
  metadata.preserve_artwork = false;
  auto refused = update_now_playing_metadata(player, metadata);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Unable to acquire player state");
  // Clearing must succeed although the lock is still poisoned.
  EXPECT_TRUE(clear_now_playing_metadata(player));
}

}  // namespace
}  // namespace dusklane::now_playing
