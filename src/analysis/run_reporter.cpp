/*
 * Turns a progress snapshot into the JSON payload of a progress event, writing the counts first
 * and then the optional texts.
 */
#include "analysis/run_reporter.hpp"

#include "json/writer.hpp"

namespace dusklane::analysis {
namespace {

// A progress member that is a text or null.
void write_optional_text(json::Writer& w, std::string_view key, const std::optional<std::string>& text) {
  // The key is written even without a text, so a reader sees null instead of a missing member.
  w.plain_key(key);
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

}  // namespace

std::string to_json(const RunProgress& progress) {
  json::Writer w;
  w.begin_object();
  w.plain_key("total_tracks");
  w.u64(progress.total_tracks);
  w.plain_key("processed_tracks");
  w.u64(progress.processed_tracks);
  w.plain_key("analyzed_tracks");
  w.u64(progress.counts.analyzed);
  w.plain_key("unchanged_tracks");
  w.u64(progress.counts.unchanged);
  w.plain_key("missing_tracks");
  w.u64(progress.counts.missing);
  w.plain_key("failed_tracks");
  w.u64(progress.counts.failed);
  // Runs that do not announce tracks omit this key altogether; the others send null between
  // tracks.
  if (progress.names_current) write_optional_text(w, "current_track_path", progress.current_track_path);
  write_optional_text(w, "failed_path", progress.failed_path);
  write_optional_text(w, "failed_reason", progress.failed_reason);
  w.end_object();
  return w.take();
}

}  // namespace dusklane::analysis
