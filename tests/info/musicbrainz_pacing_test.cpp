// Album and artist lookups share one MusicBrainz gate: however many run at
// once, the service sees their requests one at a time and at least a second
// apart. The spacing asserted is the gate's rule (each pass is handed out a
// second after the last was given back), not a measure of machine speed.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "info/album_lookup.hpp"
#include "info/artist_info_commands.hpp"
#include "info/services/musicbrainz_gate.hpp"
#include "info_fixture.hpp"

namespace dusklane::info {
namespace {

using testing::InfoTest;

class MusicBrainzPacing : public InfoTest {};

TEST_F(MusicBrainzPacing, ConcurrentLookupsReachTheServiceAtLeastASecondApart) {
  std::vector<std::thread> lookups;
  lookups.emplace_back([&] { (void)fetch_album_info(endpoints_, "Back in Black", std::string("AC/DC")); });
  lookups.emplace_back([&] { (void)fetch_album_info(endpoints_, "Homogenic", std::string("Björk")); });
  lookups.emplace_back([&] { (void)get_artist_info(services(), db_path(), "Björk"); });
  lookups.emplace_back([&] { (void)get_artist_info(services(), db_path(), "AC/DC"); });
  for (std::thread& lookup : lookups) lookup.join();

  std::vector<fakes::ServiceRequest> requests = fakes_.musicbrainz.requests();
  ASSERT_GE(requests.size(), 8u);
  std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.arrived < b.arrived; });
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_GE(requests[i].arrived - requests[i - 1].arrived, kMusicBrainzSpacing)
        << requests[i - 1].target << " then " << requests[i].target;
  }
}

TEST_F(MusicBrainzPacing, AFailedRequestStillHandsThePassOn) {
  fakes_.musicbrainz.set_fault("/ws/2/", {.status = 503, .headers = {{"Retry-After", "30"}}});
  for (int i = 0; i < 2; ++i) {
    const auto info = fetch_album_info(endpoints_, "Back in Black", std::nullopt);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().outermost(), "MusicBrainz release-group search non-2xx");
  }
  const std::vector<fakes::ServiceRequest> requests = fakes_.musicbrainz.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_GE(requests[1].arrived - requests[0].arrived, kMusicBrainzSpacing);
}

}  // namespace
}  // namespace dusklane::info
