#pragma once

#include <string_view>

namespace dusklane::info {

// Why a failed write to the information caches is passed over: the page
// still gets what was looked up, and the next lookup fetches it again.
inline constexpr std::string_view kUnsavedCacheIsFetchedAgain = "a cache entry not written is fetched again next time";

}  // namespace dusklane::info
