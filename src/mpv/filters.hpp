#pragma once

// The player's audio filter chain: an optional gain filter for volume
// levelling followed by an optional ten-band equalizer, as one labelled
// libavfilter graph for the player's "af" property.

#include <array>
#include <optional>
#include <string>

#include "json/value.hpp"

namespace dusklane::mpv {

using EqualizerBands = std::array<float, 10>;

inline constexpr std::array<int, 10> kBandFrequencies = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

// Label of the whole chain inside the player, and of the gain filter inside
// the graph; commands reach the gain filter through them.
inline constexpr const char* kChainLabel = "tessan_filters";
inline constexpr const char* kGainFilterName = "volume@tessan_gain";

// Gain limits: smaller gains are no gain, larger ones are clamped.
inline constexpr float kMinGainMagnitudeDb = 0.05f;
inline constexpr float kMaxGainDb = 24.0f;

// A gain worth applying: finite, at least kMinGainMagnitudeDb in size,
// clamped to +-kMaxGainDb; anything else is none.
std::optional<float> normalize_gain(std::optional<float> gain_db);

// "-3.50dB"; "0.00dB" for none.
std::string gain_text(std::optional<float> gain_db);

std::string gain_filter(std::optional<float> gain_db);
std::string equalizer_filter(const EqualizerBands& bands);

// The "af" value: the labelled chain, or an empty list without filters.
json::Value filter_chain(const std::optional<std::string>& gain, const std::optional<std::string>& equalizer);

}  // namespace dusklane::mpv
