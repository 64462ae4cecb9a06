#include "analysis/r128_meter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace dusklane::analysis {
namespace {

constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;
constexpr double kLoudnessOffset = -0.691;
// Outputs of the interpolator computed at once; their inputs' magnitude
// decides whether they are computed at all.
constexpr std::size_t kPeakBlock = 64;

// The largest magnitude among `count` samples. The bits of absolute values
// order as the values do, and integers compare in vectors.
float largest_magnitude(const float* samples, std::size_t count) {
  std::int32_t largest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    largest = std::max(largest, std::bit_cast<std::int32_t>(samples[i]) & 0x7FFFFFFF);
  }
  return std::bit_cast<float>(largest);
}

// The largest magnitude of the outputs of every phase between the `count`
// samples after the first `Taps - 1` of `line`. Built for vector units with
// fused multiply-add too, chosen at load time where the processor has them.
template <std::size_t Taps>
[[gnu::target_clones("arch=x86-64-v3", "default")]] float interpolated_peak(
    const std::vector<std::array<float, Taps>>& phases, const float* line, std::size_t count) {
  constexpr std::size_t kBlock = 64;
  float peak = 0;
  for (const auto& phase : phases) {
    std::array<float, kBlock> sums{};
    for (std::size_t k = 0; k < Taps; ++k) {
      const float tap = phase[k];
      const float* from = line + Taps - 1 - k;
      for (std::size_t j = 0; j < kBlock; ++j) sums[j] += tap * from[j];
    }
    peak = std::max(peak, largest_magnitude(sums.data(), std::min(count, kBlock)));
  }
  return peak;
}

// Every `stride`-th sample from `x`, `count` of them, into `line`, and the
// largest magnitude of each kPeakBlock of them into `peaks`. The usual
// strides are written out so that they copy in vectors.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void take_channel(const float* x, std::size_t stride,
                                                                      std::size_t count, float* line, float* peaks) {
  if (stride == 1) {
    std::copy_n(x, count, line);
  } else if (stride == 2) {
    for (std::size_t i = 0; i < count; ++i) line[i] = x[2 * i];
  } else {
    for (std::size_t i = 0; i < count; ++i) line[i] = x[i * stride];
  }
  for (std::size_t start = 0; start < count; start += kPeakBlock) {
    *peaks++ = largest_magnitude(line + start, std::min(kPeakBlock, count - start));
  }
}

double loudness_of(double power) { return kLoudnessOffset + 10.0 * std::log10(power); }

double power_of(double lufs) { return std::pow(10.0, (lufs - kLoudnessOffset) / 10.0); }

// The weight of the speaker at bit `speaker` of a WAVE channel mask.
double speaker_weight(std::uint32_t speaker) {
  constexpr std::uint32_t kLowFrequency = 0x8;
  constexpr std::uint32_t kSurround = 0x10 | 0x20 | 0x100 | 0x200 | 0x400;  // back L/R/C, side L/R
  if (speaker == kLowFrequency) return 0.0;
  if (speaker & kSurround) return 1.41;
  return 1.0;
}

// Windowed sinc for an interpolation by `factor`, split into its phases,
// each scaled to pass a constant unchanged.
template <std::size_t Taps>
std::vector<std::array<float, Taps>> interpolator_phases(unsigned factor) {
  const std::size_t length = factor * Taps;
  const double centre = (static_cast<double>(length) - 1.0) / 2.0;
  std::vector<std::array<float, Taps>> phases(factor);
  for (unsigned p = 0; p < factor; ++p) {
    std::array<double, Taps> taps{};
    double sum = 0;
    for (std::size_t k = 0; k < Taps; ++k) {
      const std::size_t n = p + k * factor;
      const double x = (static_cast<double>(n) - centre) / factor;
      const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (n + 1.0) / (length + 1.0));
      taps[k] = sinc * window;
      sum += taps[k];
    }
    for (std::size_t k = 0; k < Taps; ++k) phases[p][k] = static_cast<float>(taps[k] / sum);
  }
  return phases;
}

}  // namespace

R128Meter::R128Meter(unsigned sample_rate, unsigned channels, std::uint32_t channel_mask)
    : channels_(std::clamp(channels, 1u, kMaxChannels)),
      filters_((channels_ + 1) / 2),
      weights_(filters_.size() * 2, 1.0),
      step_frames_(std::max(1u, sample_rate / 10)),
      factor_(sample_rate < 96000    ? 4
              : sample_rate < 192000 ? 2
                                     : 1),
      history_(channels_ * (kTaps - 1), 0.0f),
      history_peaks_(channels_, 0.0f) {
  // The K-weighting stages (a high shelf, then a high pass) made for this
  // rate from their analogue prototypes.
  const double rate = sample_rate;
  {
    const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gain_db / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
              2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
  {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    high_pass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
  if (channels_ % 2) weights_.back() = 0;
  std::uint32_t speakers = channel_mask;
  for (unsigned c = 0; c < channels_ && speakers != 0; ++c) {
    const std::uint32_t speaker = speakers & (~speakers + 1);  // lowest set bit
    weights_[c] = speaker_weight(speaker);
    speakers &= speakers - 1;
  }
  if (factor_ > 1) {
    phases_ = interpolator_phases<kTaps>(factor_);
    gain_bound_ = 0;
    for (const auto& phase : phases_) {
      float sum = 0;
      for (float tap : phase) sum += std::abs(tap);
      gain_bound_ = std::max(gain_bound_, sum);
    }
    // Room for the rounding of the interpolator's sums.
    gain_bound_ *= 1.0f + 1e-5f;
  }
}

void R128Meter::add(std::span<const float> interleaved) {
  const std::size_t frames = interleaved.size() / channels_;
  if (frames == 0) return;
  follow_peak(interleaved, frames);
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t take = std::min(frames - done, step_frames_ - frames_in_step_);
    weigh(interleaved.subspan(done * channels_), take);
    done += take;
    frames_in_step_ += take;
    if (frames_in_step_ == step_frames_) finish_step();
  }
}

namespace {

// One pair of samples through both stages; answers the outputs' squares.
// Direct form I, summed left to right, so that only the last term of each
// stage waits for that stage's previous output.
template <typename Coefficients, typename State, typename T>
T weigh_sample(const Coefficients& a, const Coefficients& b, State& s, T in) {
  const T y = a.b0 * in + a.b1 * s.x1 + a.b2 * s.x2 - a.a2 * s.y2 - a.a1 * s.y1;
  const T z = b.b0 * y + b.b1 * s.y1 + b.b2 * s.y2 - b.a2 * s.z2 - b.a1 * s.z1;
  s.x2 = s.x1, s.x1 = in;
  s.y2 = s.y1, s.y1 = y;
  s.z2 = s.z1, s.z1 = z;
  return z * z;
}

// The summed squares of `frames` K-weighted samples of a pair of channels,
// `stride` apart from one frame to the next (the second channel absent when
// `single`). Each stage waits on its own previous output, and fused
// multiply-add (chosen at load time where the processor has it) halves that
// wait.
template <typename Coefficients, typename State>
[[gnu::target_clones("arch=x86-64-v3", "default")]] auto weigh_pair(const Coefficients& shelf,
                                                                    const Coefficients& high_pass, State& s,
                                                                    const float* x, std::size_t stride,
                                                                    std::size_t frames, bool single) {
  using Pair = decltype(s.x1);
  Pair energy{};
  for (std::size_t i = 0; i < frames; ++i, x += stride) {
    energy += weigh_sample(shelf, high_pass, s, Pair{x[0], single ? 0.0f : x[1]});
  }
  return energy;
}

}  // namespace

void R128Meter::weigh(std::span<const float> interleaved, std::size_t frames) {
  for (std::size_t k = 0; k < filters_.size(); ++k) {
    const unsigned first = 2 * k;
    const bool single = first + 1 == channels_;
    const Pair energy = weigh_pair(shelf_, high_pass_, filters_[k], interleaved.data() + first, channels_, frames,
                                   single);
    step_energy_ += weights_[first] * energy[0] + weights_[first + 1] * energy[1];
  }
}

void R128Meter::finish_step() {
  steps_[steps_seen_ % steps_.size()] = step_energy_;
  ++steps_seen_;
  step_energy_ = 0;
  frames_in_step_ = 0;
  if (steps_seen_ < steps_.size()) return;
  double energy = 0;
  for (double step : steps_) energy += step;
  block_powers_.push_back(energy / static_cast<double>(steps_.size() * step_frames_));
}

void R128Meter::follow_peak(std::span<const float> interleaved, std::size_t frames) {
  constexpr std::size_t kHistory = kTaps - 1;
  const std::size_t width = (frames + kPeakBlock - 1) / kPeakBlock * kPeakBlock;
  // Zeros past the samples let a last, partial block run its full width.
  if (line_.size() < kHistory + width) line_.resize(kHistory + width);
  std::fill(line_.begin() + kHistory + frames, line_.begin() + kHistory + width, 0.0f);
  block_peaks_.resize(width / kPeakBlock);
  for (unsigned c = 0; c < channels_; ++c) {
    float* history = history_.data() + c * kHistory;
    std::copy(history, history + kHistory, line_.begin());
    take_channel(interleaved.data() + c, channels_, frames, line_.data() + kHistory, block_peaks_.data());
    std::copy(line_.begin() + frames, line_.begin() + frames + kHistory, history);

    // The largest magnitude of the samples before each block; the previous
    // block's covers the history its outputs read.
    float before = history_peaks_[c];
    float tail = before;  // ... and of the last kHistory samples
    for (std::size_t start = 0; start < frames; start += kPeakBlock) {
      const std::size_t count = std::min(kPeakBlock, frames - start);
      const float* in = line_.data() + start;
      const float newest = block_peaks_[start / kPeakBlock];
      sample_peak_ = std::max(sample_peak_, newest);
      const float reach = std::max(before, newest);
      tail = count < kHistory ? reach : newest;
      before = newest;
      // No output of this block can exceed the peak found so far.
      if (phases_.empty() || reach * gain_bound_ <= true_peak_) continue;
      true_peak_ = std::max(true_peak_, interpolated_peak(phases_, in, count));
    }
    history_peaks_[c] = tail;
  }
}

double R128Meter::integrated_lufs() const {
  const double absolute = power_of(kAbsoluteGateLufs);
  double sum = 0;
  std::size_t count = 0;
  for (double power : block_powers_) {
    if (power > absolute) sum += power, ++count;
  }
  if (count == 0) return -std::numeric_limits<double>::infinity();
  const double relative = power_of(loudness_of(sum / count) + kRelativeGateLu);
  double gated = 0;
  std::size_t gated_count = 0;
  for (double power : block_powers_) {
    if (power > absolute && power > relative) gated += power, ++gated_count;
  }
  return loudness_of(gated / gated_count);
}

double R128Meter::true_peak_db() const {
  return 20.0 * std::log10(static_cast<double>(std::max(sample_peak_, true_peak_)));
}

}  // namespace dusklane::analysis
