#include "server/track_reuse.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "json/codec.hpp"
#include "models/library.hpp"

namespace dusklane::server {

TrackTexts::Key TrackTexts::key_of(std::string_view text) { return {std::hash<std::string_view>{}(text), text.size()}; }

void TrackTexts::add(const Key& key, const TrackList& list, std::size_t i) {
  keys_.push_back(key);
  records_.push_back_shared(list, i);
}

void TrackTexts::reserve(std::size_t n) {
  keys_.reserve(n);
  records_.reserve(n);
}

std::shared_ptr<const TrackTexts> TrackReuse::newest() const {
  std::lock_guard lock(mutex_);
  return newest_;
}

void TrackReuse::keep(std::shared_ptr<const TrackTexts> texts) {
  std::shared_ptr<const TrackTexts> dropped;  // let go of outside the lock
  std::lock_guard lock(mutex_);
  dropped = std::exchange(newest_, std::move(texts));
}

namespace {

// Walks the last read's texts beside the new ones: the text at `next` is the
// one expected, and the one after it is tried as well (the one expected was
// removed). A text found neither way (new, or changed) leaves the walk where
// it was, so the next new text again meets the one expected.
class InStep {
 public:
  explicit InStep(const TrackTexts* before) : before_(before) {}

  std::optional<std::size_t> take(const TrackTexts::Key& key) {
    if (!before_) return std::nullopt;
    for (std::size_t at = next_; at < before_->size() && at <= next_ + 1; ++at) {
      if (before_->key(at) != key) continue;
      next_ = at + 1;
      return at;
    }
    return std::nullopt;
  }

 private:
  const TrackTexts* before_;
  std::size_t next_ = 0;
};

}  // namespace

bool read_tracks_reusing(json::TextReader& r, const TrackTexts* before, TrackTexts& after, TrackList& out) {
  out.clear();
  if (before) {
    out.reserve(before->size());
    after.reserve(before->size());
  }
  if (!r.begin_seq("a sequence")) return false;
  json::TextReader::SeqAccess seq(r);
  InStep walk(before);
  for (;;) {
    bool has = false;
    if (!seq.next(has)) return r.end_seq(false);
    if (!has) return r.end_seq(seq.end());
    const std::size_t start = r.position();
    std::string_view text;
    // A text equal to one of the last read was checked then; any other is
    // read in full below, which checks it.
    if (!r.skim_container_text(text) && !r.skip_value_text(text)) {
      // The plain read finds the fault where it would have.
      r.return_to(start);
      Track unreadable;
      json::Codec<Track>::read(r, unreadable);
      return r.end_seq(false);
    }
    const TrackTexts::Key key = TrackTexts::key_of(text);
    if (const std::optional<std::size_t> known = walk.take(key)) {
      out.push_back_shared(before->records(), *known);
    } else {
      r.return_to(start);
      Track track;
      if (!json::Codec<Track>::read(r, track)) return r.end_seq(false);
      out.push_back(std::move(track));
    }
    after.add(key, out, out.size() - 1);
  }
}

namespace {

bool paths_in_place(const TrackList& list, const TrackTexts& before) {
  const TrackList& was = before.records();
  if (was.size() != list.size()) return false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list.shares(i, was) && list[i].path != was[i].path) return false;
  }
  return true;
}

// Ties keep the order read: the place breaks them.
std::vector<std::uint32_t> stable_path_order(const TrackList& list) {
  std::vector<std::pair<std::string_view, std::uint32_t>> keyed;
  keyed.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) keyed.emplace_back(list[i].path, static_cast<std::uint32_t>(i));
  std::ranges::sort(keyed);
  std::vector<std::uint32_t> order;
  order.reserve(keyed.size());
  for (const auto& [path, place] : keyed) order.push_back(place);
  return order;
}

}  // namespace

void put_in_path_order(TrackList& list, const TrackTexts* before, TrackTexts& after) {
  const bool kept_order = before && before->path_order().size() == list.size() && paths_in_place(list, *before);
  after.path_order_ = kept_order ? before->path_order() : stable_path_order(list);
  list.reorder(after.path_order_);
}

}  // namespace dusklane::server
