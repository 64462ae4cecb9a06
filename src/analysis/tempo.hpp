#pragma once

// Tempo estimation: a spectral-flux onset envelope from short Fourier
// transforms, autocorrelated over the beat periods of 55 to 215 BPM; the
// best period is refined, folded into 70 to 180 BPM and given a confidence
// from the height and distinctness of its peak. Single precision throughout.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::analysis {

inline constexpr std::string_view kTooShort = "The decoded audio is too short for BPM analysis";
inline constexpr std::string_view kNoOnsetPattern = "The track does not have a clear enough rhythmic onset pattern";
inline constexpr std::string_view kTooFewFrames = "The track does not have enough audio frames for BPM analysis";
inline constexpr std::string_view kNotFinite = "The tempo estimate is not a finite number";

struct TempoEstimate {
  std::int64_t bpm = 0;     // 70 to 180
  float confidence = 0.0f;  // 0.05 to 0.99
};

// Samples are mono at 11,025 Hz and finite.
Result<TempoEstimate> estimate_bpm(std::span<const float> samples);

// The steps after the correlation, exposed for their edge cases.
using LagTable = std::array<float, 48>;  // by lag; lags 0 to 11 unused
struct LagPeak {
  int lag = 0;
  float value = 0.0f;
  float offset = 0.0f;       // parabolic refinement, -0.5 to 0.5
  float second_peak = 0.0f;  // best value at least two lags away
};
// The best lag (the longer one on ties) with its refinement; fails with
// kNoOnsetPattern when no lag correlates positively.
Result<LagPeak> pick_lag(const LagTable& table);
float raw_tempo(const LagPeak& peak);
float tempo_confidence(float best, float second_peak);
// Doubles below 70, halves above 180, rounds (halves away from zero).
std::int64_t fold_tempo(float raw);

}  // namespace dusklane::analysis
