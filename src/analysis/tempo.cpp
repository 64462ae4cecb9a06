/*
 * Turns mono samples into a tempo. Overlapping windowed frames go through one reused Fourier
 * transform, and the rise in magnitude from frame to frame gives an onset envelope. That envelope
 * is clipped at its mean, smoothed, centred and correlated with itself at each candidate lag. The
 * strongest lag becomes a tempo and, with its best distant rival, a confidence. The planner lock
 * is the one piece of state shared between calls.
 */
#include "analysis/tempo.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace dusklane::analysis {
namespace {

constexpr std::size_t kFrame = 1024;
// A quarter of a frame, so neighbouring frames overlap by three quarters; at 11,025 Hz one hop is
// about 23 ms.
constexpr std::size_t kHop = 256;
// Bins are about 10.8 Hz apart, so 6 to 464 cover roughly 65 to 5,000 Hz.
constexpr std::size_t kFirstBin = 6;
constexpr std::size_t kLastBin = 464;
constexpr std::size_t kBins = kLastBin - kFirstBin + 1;
// Lags count hops: 12 is about 215 BPM and 47 about 55.
constexpr int kMinLag = 12;
constexpr int kMaxLag = 47;
// One frame plus one hop, the least that yields two frames and so one difference between them.
constexpr std::size_t kMinSamples = 1280;
constexpr std::size_t kMinFrames = 64;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kTempoPerLag = 2583.984375f;  // 60 * 11025 / 256

// FFTW's planner is not thread-safe; plans are made and destroyed under this.
std::mutex& planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct FftwFree {
  void operator()(fftwf_complex* buffer) const { fftwf_free(buffer); }
};
using FftBuffer = std::unique_ptr<fftwf_complex, FftwFree>;

// A forward, unnormalised, in-place transform of length 1,024.
class Transform {
 public:
  Transform() : buffer_(fftwf_alloc_complex(kFrame)) {
    if (!buffer_) throw std::bad_alloc();
    std::lock_guard lock(planner_mutex());
    // The plan is tied to this buffer's address, so callers fill data() before each run() and read
    // the result from the same place.
    plan_ = fftwf_plan_dft_1d(static_cast<int>(kFrame), buffer_.get(), buffer_.get(), FFTW_FORWARD, FFTW_ESTIMATE);
  }
  ~Transform() {
    // This body runs before the members are destroyed, so the plan goes while its buffer still
    // exists.
    std::lock_guard lock(planner_mutex());
    fftwf_destroy_plan(plan_);
  }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  fftwf_complex* data() { return buffer_.get(); }
  void run() { fftwf_execute(plan_); }

 private:
  FftBuffer buffer_;
  fftwf_plan plan_ = nullptr;
};

float mean_of(const std::vector<float>& values) {
  float sum = 0.0f;
  for (float v : values) sum += v;
  return values.empty() ? 0.0f : sum / static_cast<float>(values.size());
}

std::vector<float> onset_envelope(std::span<const float> samples) {
  std::array<float, kFrame> window;
  for (std::size_t n = 0; n < kFrame; ++n) {
    window[n] = 0.5f - 0.5f * std::cos(static_cast<float>(n) * 6.2831855f / 1023.0f);
  }
  Transform transform;
  fftwf_complex* buffer = transform.data();
  std::array<float, kBins> previous{};
  std::vector<float> envelope;
  envelope.reserve(samples.size() / kHop + 1);
  for (std::size_t start = 0; start + kFrame <= samples.size(); start += kHop) {
    for (std::size_t n = 0; n < kFrame; ++n) {
      buffer[n][0] = samples[start + n] * window[n];
      buffer[n][1] = 0.0f;
    }
    transform.run();
    float flux = 0.0f;
    for (std::size_t k = kFirstBin; k <= kLastBin; ++k) {
      const float magnitude = std::hypot(buffer[k][0], buffer[k][1]);
      float& before = previous[k - kFirstBin];
      // The first frame has nothing before it; its flux stays 0, or its whole spectrum would count
      // as an onset.
      if (!envelope.empty()) flux += std::max(magnitude - before, 0.0f);
      before = magnitude;
    }
    envelope.push_back(flux);
  }
  return envelope;
}

LagTable autocorrelation(const std::vector<float>& c) {
  LagTable table{};
  const std::size_t n = c.size();
  for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
    const std::size_t l = static_cast<std::size_t>(lag);
    if (n <= l) continue;
    float dot = 0.0f, a = 0.0f, b = 0.0f;
    for (std::size_t i = 0; i + l < n; ++i) {
      dot += c[i + l] * c[i];
      a += c[i + l] * c[i + l];
      b += c[i] * c[i];
    }
    // Dividing by the energy of both overlapping stretches makes lags comparable despite their
    // different overlap lengths, and independent of loudness. Negative correlation becomes 0.
    const float norm = std::sqrt(a * b);
    table[l] = norm <= kEpsilon ? 0.0f : std::max(dot / norm, 0.0f);
  }
  return table;
}

}  // namespace

Result<LagPeak> pick_lag(const LagTable& table) {
  LagPeak peak;
  peak.lag = kMinLag;
  peak.value = table[kMinLag];
  for (int lag = kMinLag + 1; lag <= kMaxLag; ++lag) {
    if (table[lag] >= peak.value) {
      peak.lag = lag;
      peak.value = table[lag];
    }
  }
  // Written as a negation so that a NaN peak is refused too.
  if (!(peak.value > 0.0f)) return fail(std::string(kNoOnsetPattern));
  const float p = table[peak.lag - 1];
  // The table ends at lag 47, so a peak there uses its own height for the missing neighbour.
  const float q = peak.lag == kMaxLag ? peak.value : table[peak.lag + 1];
  // Vertex of the parabola through the three points: 0.5, 0.8, 0.7 give d = -0.4 and an offset of
  // 0.25, towards the higher neighbour.
  const float d = p - 2.0f * peak.value + q;
  peak.offset = std::abs(d) <= kEpsilon ? 0.0f : std::clamp((p - q) * 0.5f / d, -0.5f, 0.5f);
  for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
    // Direct neighbours are skipped because they belong to the slope of the peak itself, not to a
    // rival.
    if (std::abs(lag - peak.lag) >= 2) peak.second_peak = std::max(peak.second_peak, table[lag]);
  }
  return peak;
}

float raw_tempo(const LagPeak& peak) { return kTempoPerLag / (static_cast<float>(peak.lag) + peak.offset); }

float tempo_confidence(float best, float second_peak) {
  const float relative = (best - second_peak) / std::max(best, 0.001f);
  // A best of 0.8 against 0.4 has a relative lead of 0.5, giving 0.15 + 0.44 + 0.15 = 0.74.
  const float confidence = 0.15f + 0.55f * std::min(best, 1.0f) + 0.3f * std::min(std::max(relative, 0.0f), 1.0f);
  return std::clamp(confidence, 0.05f, 0.99f);
}

std::int64_t fold_tempo(float raw) {
  float tempo = raw;
  if (!std::isfinite(tempo) || tempo <= 0.0f) return 70;  // would never fold
  while (tempo < 70.0f) tempo *= 2.0f;
  while (tempo > 180.0f) tempo *= 0.5f;
  const float rounded = std::round(std::clamp(std::round(tempo), 70.0f, 180.0f));
  return static_cast<std::int64_t>(rounded);  // within 70 to 180
}

Result<TempoEstimate> estimate_bpm(std::span<const float> samples) {
  if (samples.size() < kMinSamples) return fail(std::string(kTooShort));
  std::vector<float> envelope = onset_envelope(samples);

  const float mean = mean_of(envelope);
  for (float& v : envelope) v = std::max(v - mean, 0.0f);
  std::vector<float> smoothed = envelope;
  // Reads the unsmoothed envelope, so no result feeds into the next; the two end frames keep their
  // values.
  for (std::size_t i = 1; i + 1 < envelope.size(); ++i) {
    smoothed[i] = (2.0f * envelope[i] + envelope[i - 1] + envelope[i + 1]) * 0.25f;
  }

  float energy = 0.0f;
  for (float v : smoothed) energy += v * v;
  // Silence or a perfectly even flux ends here. This comes before the frame count check, so a
  // short silent clip reports a missing pattern.
  if (energy <= kEpsilon) return fail(std::string(kNoOnsetPattern));
  if (smoothed.size() < kMinFrames) return fail(std::string(kTooFewFrames));

  const float smoothed_mean = mean_of(smoothed);
  // After the clipping above no value is negative, which would make every lag correlate; centring
  // leaves just the shared rise and fall.
  for (float& v : smoothed) v -= smoothed_mean;

  const LagPeak peak = TRY(pick_lag(autocorrelation(smoothed)));
  const float raw = raw_tempo(peak);
  const float confidence = tempo_confidence(peak.value, peak.second_peak);
  // Samples near the float limits can overflow the sums; such a result is
  // refused, never stored.
  if (!std::isfinite(raw) || !std::isfinite(confidence) || !std::isfinite(energy)) {
    return fail(std::string(kNotFinite));
  }
  return TempoEstimate{fold_tempo(raw), confidence};
}

}  // namespace dusklane::analysis
