#pragma once

// An EBU R128 meter (the BS.1770-4 measurement) over interleaved 32-bit float
// samples: K-weighting, 400 ms blocks every 100 ms, an absolute gate at -70
// LUFS and a relative gate 10 LU under the loudness of the blocks above it;
// and the true peak, the largest magnitude of the signal oversampled 4x (2x
// from 96 kHz, none from 192 kHz).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dusklane::analysis {

class R128Meter {
 public:
  static constexpr unsigned kMaxChannels = 32;

  // `sample_rate` > 0 and 1 to kMaxChannels channels. `channel_mask` is the
  // WAVE speaker mask of the channels in order (0: none given), which
  // decides their weights: the low-frequency channel is left out and the
  // surround channels count 1.41 times.
  R128Meter(unsigned sample_rate, unsigned channels, std::uint32_t channel_mask = 0);

  // Whole frames only: a trailing partial frame is ignored.
  void add(std::span<const float> interleaved);

  // -inf when no block passed the absolute gate (silence, a very quiet or
  // a very short track).
  double integrated_lufs() const;
  // dB relative to full scale; -inf for digital silence.
  double true_peak_db() const;

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
  };
  // Two channels' values in one vector register.
  using Pair = double __attribute__((vector_size(16)));
  // Direct form I state of both stages for a pair of channels: the last two
  // inputs, outputs of the first stage (the second stage's inputs) and
  // outputs of the second stage.
  struct Recursion {
    Pair x1{}, x2{}, y1{}, y2{}, z1{}, z2{};
  };

  void weigh(std::span<const float> interleaved, std::size_t frames);
  void finish_step();
  void follow_peak(std::span<const float> interleaved, std::size_t frames);

  unsigned channels_;
  Biquad shelf_{}, high_pass_{};
  // Channels 2k and 2k + 1 share filters_[k]; an odd last channel pairs
  // with silence of weight 0.
  std::vector<Recursion> filters_;
  std::vector<double> weights_;
  // Energy of the current 100 ms step and of the last four.
  std::size_t step_frames_;
  std::size_t frames_in_step_ = 0;
  double step_energy_ = 0;
  std::array<double, 4> steps_{};
  std::size_t steps_seen_ = 0;
  std::vector<double> block_powers_;

  // True peak: a polyphase interpolator of `factor_` phases.
  static constexpr std::size_t kTaps = 12;  // per phase
  unsigned factor_;
  std::vector<std::array<float, kTaps>> phases_;
  float gain_bound_ = 1.0f;           // no phase output exceeds the input's magnitude times this
  std::vector<float> history_;        // the last kTaps - 1 samples of each channel
  std::vector<float> line_;           // one channel's history and new samples
  std::vector<float> history_peaks_;  // largest magnitude in each channel's history
  std::vector<float> block_peaks_;    // ... and in each block of one channel's new samples
  float sample_peak_ = 0;
  float true_peak_ = 0;
};

}  // namespace dusklane::analysis
