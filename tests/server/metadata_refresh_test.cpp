// The album-metadata refresh's request to the library server: which
// references it takes.

#include <gtest/gtest.h>

#include "server/metadata_refresh.hpp"

namespace dusklane::server {
namespace {

// Builds a refresh request from overrides whose path is a server reference, taking the text after
// `tessan-track:` as the id, inner space included. The prefix is case-sensitive and a blank id is
// refused. Each bad path follows a valid one, so one bad entry refuses the whole request.
TEST(ServerRefreshPayload, OnlyServerTrackReferencesAreSent) {
  auto entry = [](std::string path) {
    TrackMetadataOverride override_entry;
    override_entry.track_path = std::move(path);
    return override_entry;
  };
  const auto good = metadata_refresh_payload({entry("tessan-track:a b"), entry("tessan-track:7")});
  ASSERT_TRUE(good);
  EXPECT_EQ(good->overrides[0].id, "a b");
  for (const char* path : {"/music/01.mp3", "tessan-track:", "tessan-track:  ", "Tessan-track:1"}) {
    const auto bad = metadata_refresh_payload({entry("tessan-track:1"), entry(path)});
    ASSERT_FALSE(bad) << path;
    EXPECT_EQ(bad.error().outermost(), "Invalid backend track reference in metadata refresh");
  }
}

}  // namespace
}  // namespace dusklane::server
