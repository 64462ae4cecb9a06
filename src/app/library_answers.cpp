#include "app/library_answers.hpp"

#include <memory>
#include <string>
#include <utility>

#include "json/json.hpp"
#include "platform/parallel.hpp"

namespace dusklane {
namespace {

class TrackRecords final : public shell::AnswerRecords {
 public:
  explicit TrackRecords(TrackList tracks) : tracks_(std::move(tracks)) {}

  std::size_t size() const override { return tracks_.size(); }
  bool same_as(std::size_t i, const AnswerRecords& earlier) const override {
    const auto* tracks = dynamic_cast<const TrackRecords*>(&earlier);
    if (!tracks || i >= tracks->tracks_.size()) return false;
    // A record the loaded library kept is shared by every answer since it
    // was read; one read again since compares by its fields.
    return tracks_.shares(i, tracks->tracks_) || tracks_[i] == tracks->tracks_[i];
  }
  std::vector<std::string> json_runs() const override {
    return runs_of(
        [this](json::Writer& w, std::size_t i, std::size_t) { json::RecordCodec<Track>::write(w, tracks_[i]); });
  }
  std::vector<std::string> row_runs() const override {
    return runs_of([this](json::Writer& w, std::size_t i, std::size_t begin) {
      json::RecordCodec<Track>::write_row(w, tracks_[i], i == begin ? nullptr : &tracks_[i - 1]);
    });
  }
  std::string row_keys() const override { return json::RecordCodec<Track>::keys(); }
  std::string json_of(std::size_t i) const override { return json::to_json(tracks_[i]); }

 private:
  // Written on as many cores as there are: the page waits for a whole
  // library's answer as it starts.
  // `write(writer, i, begin)` writes record i of the run starting at `begin`.
  template <class Write>
  std::vector<std::string> runs_of(const Write& write) const {
    constexpr std::size_t kLeastPerRun = 4096;
    const std::size_t count = parallel::count_for(tracks_.size(), kLeastPerRun);
    std::vector<std::string> runs(count);
    parallel::run_each(count, [&](std::size_t run) {
      json::Writer writer;
      const auto [begin, end] = parallel::share_of(tracks_.size(), count, run);
      // Values in a row are written with commas between them.
      for (std::size_t i = begin; i < end; ++i) write(writer, i, begin);
      runs[run] = writer.take();
    });
    return runs;
  }

  TrackList tracks_;
};

template <class Answer>
shell::JsonAnswer with_tracks_apart(const Answer& answer, TrackList& tracks, std::string pointer) {
  auto records = std::make_shared<const TrackRecords>(std::exchange(tracks, {}));
  return {json::to_json(answer), std::move(pointer), std::move(records)};
}

}  // namespace

shell::JsonAnswer library_answer(BootstrapPayload payload) {
  return with_tracks_apart(payload, payload.library.tracks, "/library/tracks");
}

shell::JsonAnswer library_answer(AppBootstrapState state) {
  return with_tracks_apart(state, state.bootstrap.library.tracks, "/bootstrap/library/tracks");
}

}  // namespace dusklane
