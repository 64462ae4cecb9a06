#include "analysis/loudness.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "analysis/flac_header.hpp"
#include "analysis/r128_meter.hpp"
#include "analysis/wav_stream.hpp"
#include "json/json.hpp"
#include "platform/text.hpp"

namespace dusklane::analysis {
namespace {

constexpr std::string_view kLoudnormFilter = "loudnorm=I=-20:TP=-1:LRA=11:print_format=json";

// The lines ffmpeg logged at error level or worse, without their level tag,
// from a log written with "-loglevel level+info".
std::string error_lines(std::string_view log) {
  std::string errors;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    std::string_view line = log.substr(0, end);
    for (std::string_view tag : {"[error] ", "[fatal] ", "[panic] "}) {
      const std::size_t at = line.find(tag);
      if (at == std::string_view::npos) continue;
      errors.append(line.substr(0, at)).append(line.substr(at + tag.size())).push_back('\n');
      break;
    }
    if (end == std::string_view::npos) break;
    log.remove_prefix(end + 1);
  }
  return errors;
}

// The number after `label` within `text`, read up to the end of its line.
std::optional<float> number_after(std::string_view text, std::string_view label) {
  const std::size_t at = text.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at + label.size());
  rest = rest.substr(0, rest.find('\n'));
  rest = text::trim(rest);
  return read_float_text(rest.substr(0, rest.find(' ')));
}

Result<std::string> member_text(const json::Value& report, std::string_view key, std::size_t position) {
  if (report.kind() == json::Value::Kind::array) {
    const auto& items = report.as_array();
    if (items.size() != 2) return fail("invalid length " + std::to_string(items.size()) + ", expected 2 elements");
    if (items[position].kind() != json::Value::Kind::string) return fail("invalid type, expected a string");
    return items[position].as_string();
  }
  const json::Value* found = nullptr;
  for (const auto& [name, value] : report.as_object()) {
    if (name != key) continue;
    if (found) return fail("duplicate field `" + std::string(key) + "`");
    found = &value;
  }
  if (!found) return fail("missing field `" + std::string(key) + "`");
  if (found->kind() != json::Value::Kind::string)
    return fail("invalid type for `" + std::string(key) + "`, expected a string");
  return found->as_string();
}

// The codec that carries decoded samples unchanged: the integers of a FLAC
// file of `flac_bits`, else floats.
std::string_view sample_codec(std::optional<unsigned> flac_bits) {
  if (!flac_bits) return "pcm_f32le";
  return *flac_bits <= 16 ? "pcm_s16le" : *flac_bits <= 24 ? "pcm_s24le" : "pcm_s32le";
}

// One pass of ffmpeg decoding while the samples are metered here as they
// arrive. `file_refused` tells a failure that ffmpeg reported about the file
// (its exit status, a damage marker, an unreadable stream) from one of
// running it at all.
Result<LoudnessStats> decode_and_meter(const std::string& program, const std::string& path,
                                       std::optional<unsigned> flac_bits, FlacThreads flac_threads,
                                       Clock::time_point deadline, std::chrono::milliseconds time_limit,
                                       bool& file_refused) {
  file_refused = false;
  WavSampleStream stream;
  std::optional<R128Meter> meter;
  bool unreadable = false;
  const auto take = [&](std::string_view bytes) {
    if (unreadable) return;  // drained to the end all the same
    const auto frames = stream.push(bytes);
    if (!frames) {
      unreadable = true;
      return;
    }
    if (!meter && stream.format()) {
      meter.emplace(stream.format()->sample_rate, stream.format()->channels, stream.format()->channel_mask);
    }
    if (meter) meter->add(*frames);
  };
  process::Command command{
      .argv = loudness_arguments(program, path, {LoudnessMeter::in_process}, flac_bits, flac_threads)};
  const auto output = TRY(run_ffmpeg(std::move(command), path, deadline, time_limit, take));
  file_refused = true;
  // A damaged file can end with exit status 0: its marker still fails it.
  if (!output.status.success() || has_damage_marker(output.stderr_bytes)) {
    return fail(ffmpeg_failure(output.stderr_bytes));
  }
  if (unreadable || !meter) return fail(std::string(kNoLoudnessStats));
  file_refused = false;
  return LoudnessStats{static_cast<float>(meter->integrated_lufs()), static_cast<float>(meter->true_peak_db())};
}

// A FLAC file is decoded on one thread first; only one that this refuses is
// decoded again on the decoder's threads, whose verdict stands (they are
// never stricter, and step over a tag after the last frame).
Result<LoudnessStats> measure_decoded(const std::string& program, const std::string& path, Clock::time_point deadline,
                                      std::chrono::milliseconds time_limit) {
  const std::optional<unsigned> flac_bits = flac_sample_bits(path);
  bool file_refused = false;
  if (flac_bits) {
    auto stats = decode_and_meter(program, path, flac_bits, FlacThreads::one, deadline, time_limit, file_refused);
    if (stats || !file_refused) return stats;
  }
  return decode_and_meter(program, path, flac_bits, FlacThreads::decoders_own, deadline, time_limit, file_refused);
}

}  // namespace

float target_gain_db(float integrated_lufs, float true_peak_db) {
  const float by_loudness = kTargetLoudness - integrated_lufs;
  const float by_peak = kTargetTruePeak - true_peak_db;
  float gain;
  if (std::isnan(by_loudness)) {
    gain = by_peak;
  } else if (std::isnan(by_peak)) {
    gain = by_loudness;
  } else {
    gain = std::min(by_loudness, by_peak);
  }
  if (std::isnan(gain)) return gain;
  return std::clamp(gain, -24.0f, 2.0f);
}

std::optional<std::string_view> extract_json_block(std::string_view text) {
  const std::size_t open = text.find('{');
  const std::size_t close = text.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return std::nullopt;
  return text.substr(open, close - open + 1);
}

std::optional<float> read_float_text(std::string_view text) {
  text = text::trim(text);
  if (text.empty()) return std::nullopt;
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
    // Beyond the float range: the wider reading rounds it to an infinity or 0.
    double wide = 0.0;
    const auto [wide_end, wide_error] = std::from_chars(text.data(), text.data() + text.size(), wide);
    if (wide_error != std::errc() || wide_end != end) return std::nullopt;
    return static_cast<float>(wide);
  }
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Result<LoudnessStats> read_loudnorm_stats(std::string_view json_block) {
  auto parsed = json::parse(json_block);
  auto members = [&]() -> Result<std::pair<std::string, std::string>> {
    const json::Value report = TRY(std::move(parsed));
    if (report.kind() != json::Value::Kind::object && report.kind() != json::Value::Kind::array) {
      return fail("invalid type, expected struct LoudnormStats");
    }
    auto input_i = TRY(member_text(report, "input_i", 0));
    auto input_tp = TRY(member_text(report, "input_tp", 1));
    return std::pair{std::move(input_i), std::move(input_tp)};
  }();
  if (!members) return fail(std::move(members.error()).context(std::string(kUnreadableStats)));
  const auto integrated = read_float_text(members->first);
  if (!integrated) return fail(std::string(kUnreadableLoudness));
  const auto peak = read_float_text(members->second);
  if (!peak) return fail(std::string(kUnreadablePeak));
  return LoudnessStats{*integrated, *peak};
}

Result<LoudnessStats> read_ebur128_summary(std::string_view log) {
  const std::size_t summary = log.rfind("Summary:");
  if (summary == std::string_view::npos) return fail(std::string(kNoLoudnessStats));
  const std::string_view text = log.substr(summary);
  const std::size_t loudness_at = text.find("Integrated loudness:");
  const std::size_t peak_at = text.find("True peak:");
  if (loudness_at == std::string_view::npos || peak_at == std::string_view::npos) {
    return fail(std::string(kNoLoudnessStats));
  }
  const auto integrated = number_after(text.substr(loudness_at), "I:");
  if (!integrated) return fail(std::string(kUnreadableLoudness));
  const auto peak = number_after(text.substr(peak_at), "Peak:");
  if (!peak) return fail(std::string(kUnreadablePeak));
  return LoudnessStats{*integrated, *peak};
}

bool loudnorm_has_stats_file(const std::string& program) {
  process::Command probe{.argv = {program, "-hide_banner", "-h", "filter=loudnorm"}};
  probe.stderr_mode = process::Stdio::null;
  auto output = process::run(std::move(probe));
  return output && output->stdout_bytes.find("stats_file") != std::string::npos;
}

std::vector<std::string> loudness_arguments(const std::string& program, const std::string& path,
                                            const MeterCommand& meter, std::optional<unsigned> flac_bits,
                                            FlacThreads flac_threads) {
  std::vector<std::string> args{program};
  if (meter.meter == LoudnessMeter::in_process) {
    // Decoding only: the samples arrive as a WAVE stream, whose header
    // carries their rate and speaker layout. Each worker decodes one file
    // while the others take the remaining cores, so the filters that
    // convert the samples run on no threads of their own; and ffmpeg
    // writes whole buffers rather than one write per decoded frame, which
    // halves the wake-ups on both ends of the pipe.
    args.insert(args.end(),
                {"-v", "error", "-nostats", "-nostdin", "-filter_threads", "1", "-protocol_whitelist", "file,pipe"});
    if (flac_bits && flac_threads == FlacThreads::one) args.insert(args.end(), {"-threads", "1"});
    // A FLAC file's integers travel as they are decoded, in fewer bytes
    // than floats and without a conversion. Read as FLAC whatever else it
    // might pass for, it cannot bring wider samples, nor floats that the
    // integers would clip.
    if (flac_bits) args.insert(args.end(), {"-f", "flac"});
    args.insert(args.end(), {"-i", path, "-vn", "-sn", "-dn", "-c:a", std::string(sample_codec(flac_bits)),
                             "-flush_packets", "0", "-f", "wav", "pipe:1"});
    return args;
  }
  if (meter.meter == LoudnessMeter::loudnorm && meter.loudnorm_stats_file) {
    args.insert(args.end(), {"-v", "error", "-nostats"});
  } else {
    // The report (or ebur128's summary) is logged at the info level; the
    // level tags keep the error lines apart from it.
    args.insert(args.end(), {"-hide_banner", "-loglevel", "level+info", "-nostats"});
  }
  args.insert(args.end(), {"-nostdin", "-protocol_whitelist", "file,pipe", "-i", path, "-af"});
  if (meter.meter == LoudnessMeter::ebur128) {
    args.emplace_back("ebur128=peak=true:framelog=verbose");
  } else {
    args.emplace_back(std::string(kLoudnormFilter) + (meter.loudnorm_stats_file ? ":stats_file=-" : ""));
  }
  args.insert(args.end(), {"-f", "null", "-"});
  return args;
}

Result<LoudnessStats> measure_loudness(const std::string& program, const std::string& path, const MeterCommand& meter,
                                       Clock::time_point deadline, std::chrono::milliseconds time_limit) {
  if (meter.meter == LoudnessMeter::in_process) return measure_decoded(program, path, deadline, time_limit);
  process::Command command{.argv = loudness_arguments(program, path, meter)};
  const auto output = TRY(run_ffmpeg(std::move(command), path, deadline, time_limit));
  const bool tagged = !(meter.meter == LoudnessMeter::loudnorm && meter.loudnorm_stats_file);
  const std::string errors = tagged ? error_lines(output.stderr_bytes) : output.stderr_bytes;
  // A damaged file can end with exit status 0: its marker still fails it.
  if (!output.status.success() || has_damage_marker(errors)) return fail(ffmpeg_failure(errors));

  if (meter.meter == LoudnessMeter::ebur128) return read_ebur128_summary(output.stderr_bytes);
  const std::string out = text::from_utf8_lossy(output.stdout_bytes);
  const std::string err = text::from_utf8_lossy(output.stderr_bytes);
  std::string_view err_view = err;
  // At the info level the report follows the input's metadata, which may
  // hold braces of its own.
  if (const std::size_t report = err_view.rfind("[Parsed_loudnorm"); tagged && report != std::string_view::npos) {
    err_view.remove_prefix(report);
  }
  std::optional<std::string_view> block = extract_json_block(out);
  if (!block) block = extract_json_block(err_view);
  if (!block) return fail(std::string(kNoLoudnessStats));
  return read_loudnorm_stats(*block);
}

}  // namespace dusklane::analysis
