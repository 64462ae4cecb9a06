/*
 * Turns gain and equalizer settings into the text of mpv's audio filter chain. Gains are
 * normalized and printed with fixed digits, each filter is built as its own string, and
 * filter_chain joins those present under one label. The functions keep no state.
 */
#include "mpv/filters.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace dusklane::mpv {
namespace {

// Fixed-point with `decimals` digits; zero is written without a sign.
std::string fixed(float value, int decimals) {
  // Negative zero compares equal to zero, so this drops its sign.
  if (value == 0.0f) value = 0.0f;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // A value that rounds to zero keeps no sign either ("-0.00" -> "0.00").
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace

// A gain that is missing, not finite or below the minimum becomes no gain; the rest is limited to
// the allowed range on both sides.
std::optional<float> normalize_gain(std::optional<float> gain_db) {
  if (!gain_db || !std::isfinite(*gain_db) || std::fabs(*gain_db) < kMinGainMagnitudeDb) {
    return std::nullopt;
  }
  return std::clamp(*gain_db, -kMaxGainDb, kMaxGainDb);
}

std::string gain_text(std::optional<float> gain_db) { return fixed(gain_db.value_or(0.0f), 2) + "dB"; }

std::string gain_filter(std::optional<float> gain_db) {
  return std::string(kGainFilterName) + "=volume=" + gain_text(gain_db) + ":precision=float:eval=once";
}

std::string equalizer_filter(const EqualizerBands& bands) {
  float loudest = std::max(0.0f, *std::max_element(bands.begin(), bands.end()));
  // Lowers the level to make room for boosted bands: a loudest band of 2.7 gives -0.81, printed as
  // -0.8, and the cut stops at 1.5. Without a boost it is zero.
  float preamp = -std::min(1.5f, 0.3f * loudest);

  // The outer bands are repeated at 0 and 20000 so that the curve has defined ends.
  std::string entries = "entry(0," + fixed(bands.front(), 1) + ")";
  for (std::size_t i = 0; i < bands.size(); ++i) {
    entries += ";entry(" + std::to_string(kBandFrequencies[i]) + "," + fixed(bands[i], 1) + ")";
  }
  entries += ";entry(20000," + fixed(bands.back(), 1) + ")";
  return "volume=" + fixed(preamp, 1) + "dB,firequalizer=gain_entry='" + entries +
         "':delay=0.05:accuracy=4:zero_phase=on";
}

json::Value filter_chain(const std::optional<std::string>& gain, const std::optional<std::string>& equalizer) {
  std::string chain;
  for (const auto* filter : {&gain, &equalizer}) {
    if (!*filter) continue;
    if (!chain.empty()) chain += ",";
    chain += **filter;
  }
  // An empty array, not an empty graph, is what clears the filters.
  if (chain.empty()) return json::Value::Array{};
  return std::string("@") + kChainLabel + ":lavfi=[" + chain + "]";
}

}  // namespace dusklane::mpv
