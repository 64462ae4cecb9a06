#pragma once

// What every analysis run tells and keeps: its log lines and progress
// events, its counts, and the batches in which its records reach the store.
// A run supplies its texts, how it describes a result, and how its records
// and its run time are saved.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/run_support.hpp"
#include "json/json.hpp"
#include "models/library_access.hpp"
#include "platform/error.hpp"

namespace dusklane::analysis {

struct RunCounts {
  std::uint64_t analyzed = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t missing = 0;
  std::uint64_t failed = 0;
};

struct RunProgress {
  bool names_current = false;  // the payload has "current_track_path"
  std::uint64_t total_tracks = 0;
  std::uint64_t processed_tracks = 0;
  RunCounts counts;
  std::optional<std::string> current_track_path;
  std::optional<std::string> failed_path;
  std::optional<std::string> failed_reason;
};
std::string to_json(const RunProgress& progress);

// What happened to one candidate.
struct TrackMissing {};
struct TrackUnchanged {};
struct TrackFailed {
  std::string reason;      // the summarised failure text
  bool stops_run = false;  // the failure concerns the whole server (remote runs only)
};
template <class Record>
struct TrackAnalysed {
  std::string display_name;
  Record record;
};
template <class Record>
using RunOutcome = std::variant<TrackMissing, TrackUnchanged, TrackAnalysed<Record>, TrackFailed>;

// Where one kind of run differs from the others.
template <class Record>
struct RunKind {
  std::string_view log_event;
  std::string_view progress_event;
  std::string_view subject;                // "Starting <subject> for ..."
  std::string_view finished;               // "<finished> 3 analyzed, ..."
  std::string_view fresh_data;             // "... already had fresh <fresh_data>."
  std::string_view stopped;                // the text before the failure that stops a run
  bool names_current = false;              // a track is announced as it starts
  std::string (*describe)(const Record&);  // "Last: name (<describe>)."
  Status (*save)(const std::filesystem::path&, const std::vector<Record>&);
  Status (*record_run)(const std::filesystem::path&);
};

// The coordinator's side of a run. `keys` name the candidates (paths or
// server references) by their index.
template <class Record>
class RunReporter {
 public:
  RunReporter(const RunKind<Record>& kind, const std::filesystem::path& db_path, std::vector<std::string> keys,
              const EventSink& events, const RunOptions& options)
      : kind_(kind),
        db_path_(db_path),
        keys_(std::move(keys)),
        events_(events),
        batch_([save = kind.save, db_path](const std::vector<Record>& records) { return save(db_path, records); },
               options.batch_size, options.batch_interval) {
    progress_.names_current = kind.names_current;
    progress_.total_tracks = keys_.size();
  }

  void log(const std::string& line) { emit_quietly(events_, kind_.log_event, json::to_json(line)); }
  void send_progress() { emit_quietly(events_, kind_.progress_event, to_json(progress_)); }

  void log_start(const std::string& program, std::size_t workers) {
    const std::size_t count = keys_.size();
    log("Starting " + std::string(kind_.subject) + " for " + std::to_string(count) + " track" + plural(count) +
        " using " + program + " with " + std::to_string(workers) + " worker" + plural(workers) + ".");
  }

  // The run once it is announced: the zero progress, the workers and the
  // coordinator, the saved records, the run time and the finish line.
  // `on_result` sees every finished outcome before the reporter does. A
  // failure marked `stops_run` sets `stop`, so that no further candidate
  // starts and busy ones can give up; once the busy workers are done the run
  // fails with the stop text, keeps what was measured before it and records
  // no run time.
  template <class Analyse, class OnResult>
  Status run(std::size_t workers, std::atomic<bool>& stop, const Analyse& analyse, const OnResult& on_result,
             const RunOptions& options) {
    send_progress();
    if (keys_.empty()) {
      TRY(kind_.record_run(db_path_));
      log("No tracks are in the library yet, so there was nothing to analyze.");
      return {};
    }
    using Outcome = RunOutcome<Record>;
    Status ran = run_pool<Outcome>(
        keys_.size(), workers, kind_.names_current, stop,
        [&](std::size_t index) {
          Outcome outcome = analyse(index);
          if (const auto* failed = std::get_if<TrackFailed>(&outcome); failed && failed->stops_run) stop = true;
          return outcome;
        },
        [&](PoolMessage<Outcome> message) {
          if (message.outcome) on_result(*message.outcome);
          return on_message(std::move(message));
        },
        [&] { return batch_.tick(); }, std::min(options.batch_interval, std::chrono::milliseconds(1000)));
    if (!ran || stop_message_) {
      // Keep what was measured before the run broke off.
      (void)batch_.flush();
      if (!ran) return ran;
      return fail(*stop_message_);
    }
    TRY(batch_.flush());
    TRY(kind_.record_run(db_path_));
    finish();
    return {};
  }

  const RunCounts& counts() const { return progress_.counts; }

 private:
  Status on_message(PoolMessage<RunOutcome<Record>> message) {
    const std::string& key = keys_[message.index];
    progress_.failed_path.reset();
    progress_.failed_reason.reset();
    if (!message.outcome) {
      progress_.current_track_path = key;
      send_progress();
      return {};
    }
    progress_.current_track_path.reset();
    const std::uint64_t processed = ++progress_.processed_tracks;
    const std::string position = std::to_string(processed) + "/" + std::to_string(progress_.total_tracks);
    RunCounts& counts = progress_.counts;
    Status saved;
    std::visit(
        [&](auto& outcome) {
          using T = std::decay_t<decltype(outcome)>;
          if constexpr (std::is_same_v<T, TrackMissing>) {
            ++counts.missing;
            log("Skipped missing file " + position + ": " + key);
          } else if constexpr (std::is_same_v<T, TrackUnchanged>) {
            ++counts.unchanged;
            if (processed % 250 == 0) {
              log("Checked " + position + " tracks. " + std::to_string(counts.unchanged) + " already had fresh " +
                  std::string(kind_.fresh_data) + ".");
            }
          } else if constexpr (std::is_same_v<T, TrackAnalysed<Record>>) {
            ++counts.analyzed;
            log("Analyzed " + std::to_string(counts.analyzed) + " track" + plural(counts.analyzed) +
                " so far. Last: " + outcome.display_name + " (" + kind_.describe(outcome.record) + ").");
            saved = batch_.add(std::move(outcome.record));
          } else {
            ++counts.failed;
            log("Failed to analyze " + position + ": " + key + " (" + outcome.reason + ")");
            if (outcome.stops_run && !stop_message_) {
              stop_message_ = std::string(kind_.stopped) + key + " (" + outcome.reason + ")";
            }
            progress_.failed_path = key;
            progress_.failed_reason = outcome.reason;
          }
        },
        *message.outcome);
    send_progress();
    return saved;
  }

  void finish() {
    const RunCounts& counts = progress_.counts;
    log(std::string(kind_.finished) + " " + std::to_string(counts.analyzed) + " analyzed, " +
        std::to_string(counts.unchanged) + " already fresh, " + std::to_string(counts.missing) + " missing, " +
        std::to_string(counts.failed) + " failed.");
    progress_.processed_tracks = progress_.total_tracks;
    progress_.current_track_path.reset();
    progress_.failed_path.reset();
    progress_.failed_reason.reset();
    send_progress();
  }

  const RunKind<Record>& kind_;
  std::filesystem::path db_path_;
  std::vector<std::string> keys_;
  const EventSink& events_;
  ResultBatch<Record> batch_;
  RunProgress progress_;
  std::optional<std::string> stop_message_;
};

}  // namespace dusklane::analysis
