#pragma once

#include <string>

#include "app/app_handle.hpp"
#include "app/command_args.hpp"
#include "models/playback.hpp"

namespace dusklane {

// Versions of the analysis algorithms; a stored analysis of another version
// is stale and measured again.
inline constexpr std::int64_t kLoudnessAnalysisVersion = 2;
inline constexpr std::int64_t kBpmAnalysisVersion = 1;

RuntimeInfo get_runtime_info(const AppHandle& app);

// Hands an http(s) address to the desktop's opener without waiting for it.
TextResult<void> open_external_url(const std::string& url);

}  // namespace dusklane
