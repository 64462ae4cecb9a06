/*
 * Builds a library track from one audio file by layering sources: the path gives a starting title,
 * the audio properties and one chosen tag fill in the rest, and folder and file names supply disc
 * and track numbers the tag lacks. read_track drives this, and the small helpers turn one tag item
 * or one piece of a name into a value, answering nullopt when it does not parse. Failure to open
 * the file skips the tag and property steps but not the path steps. The vinyl check has to run
 * after the source tags are collected, because it edits that same list.
 */
#include "media/track_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "media/audio_file.hpp"
#include "media/container_info.hpp"
#include "media/source_tags.hpp"
#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace dusklane::media {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Returns an owned copy, so the track does not depend on how long the TagView lives.
std::optional<std::string> text_of(const TagView& tag, ItemKey key) {
  if (std::optional<std::string_view> found = tag.first_text(key)) return std::string(*found);
  return std::nullopt;
}

// A disc or track item read whole as an unsigned 32-bit number; ID3v2 and APE
// also write "number/total".
std::optional<std::int64_t> number_item(const TagView& tag, ItemKey key) {
  std::optional<std::string_view> found = tag.first_text(key);
  if (!found) return std::nullopt;
  // For the two slash-writing kinds "3/12" is cut to "3"; without a slash, find gives npos and
  // substr keeps the whole text. Other kinds are parsed uncut.
  std::string_view digits = *found;
  if (tag.kind == TagKind::id3v2 || tag.kind == TagKind::ape) {
    digits = digits.substr(0, digits.find('/'));
  }
  // The sign test looks at the text itself, so "+3" is refused whatever the integer parser
  // accepts.
  if (std::optional<std::uint32_t> number = number_text::parse_integer<std::uint32_t>(digits);
      number && !digits.starts_with('+')) {
    return *number;
  }
  return std::nullopt;
}

// The year item as a year, else the year that starts the recording date.
std::optional<std::int64_t> year_of(const TagView& tag) {
  // A year item that is absent or does not start with a parsable number does not end the search;
  // the recording date is tried next. "2004-05-01" stops at the first hyphen and gives 2004.
  for (ItemKey key : {ItemKey::year, ItemKey::recording_date}) {
    std::optional<std::string_view> found = tag.first_text(key);
    if (!found) continue;
    std::string_view value = text::trim(*found);
    std::size_t end = 0;
    while (end < value.size() && is_ascii_digit(value[end])) ++end;
    if (std::optional<std::int64_t> year = number_text::parse_integer<std::int64_t>(value.substr(0, end))) {
      return year;
    }
  }
  return std::nullopt;
}

// Folds spelling variants together so one key list covers them: " Bits Per-Sample " becomes
// "bits_per_sample". Characters are replaced one for one, so two spaces in a row become two
// underscores.
std::string normalized_free_form_key(std::string_view key) {
  std::string normalized = text::ascii_lower(text::trim(key));
  for (char& c : normalized) {
    if (c == ' ' || c == '-') c = '_';
  }
  return normalized;
}

std::optional<std::uint8_t> bit_depth_from_items(const TagView& tag) {
  static constexpr std::string_view kKeys[] = {"bitdepth", "bit_depth", "bit_depths", "bitspersample",
                                               "bits_per_sample"};
  for (const TagItem& item : tag.items) {
    if (item.key != ItemKey::free_form || !item.text) continue;
    const std::string key = normalized_free_form_key(item.free_form_key);
    if (std::find(std::begin(kKeys), std::end(kKeys), std::string_view(key)) == std::end(kKeys)) continue;
    std::string_view value = text::trim(*item.text);
    // Takes the first run of digits wherever it stands, so "24 bit" and "PCM 24" both give 24. A
    // value outside 1 to 64, or too large for eight bits, is passed over and the next matching
    // item is tried.
    std::size_t start = 0;
    while (start < value.size() && !is_ascii_digit(value[start])) ++start;
    std::size_t end = start;
    while (end < value.size() && is_ascii_digit(value[end])) ++end;
    std::optional<std::uint8_t> bits = number_text::parse_integer<std::uint8_t>(value.substr(start, end - start));
    if (bits && *bits >= 1 && *bits <= 64) return bits;
  }
  return std::nullopt;
}

// Whether an item's free-form key, trimmed and ASCII lower-cased, is one of `keys`.
template <std::size_t N>
bool free_form_key_is(const TagItem& item, const std::string_view (&keys)[N]) {
  if (item.key != ItemKey::free_form) return false;
  const std::string key = text::ascii_lower(text::trim(item.free_form_key));
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Calls `piece` with each piece of `value` between separators, until it returns false.
template <class Piece>
void split_at(std::string_view value, std::string_view separators, Piece&& piece) {
  std::size_t start = 0;
  // The test is <= so that the piece after a trailing separator is still reported: "a," gives "a"
  // and then an empty piece, and an empty value gives one empty piece. After the last piece start
  // is size + 1, which ends the loop. Callers have to cope with empty pieces.
  while (start <= value.size()) {
    std::size_t end = value.find_first_of(separators, start);
    if (end == std::string_view::npos) end = value.size();
    if (!piece(value.substr(start, end - start))) return;
    start = end + 1;
  }
}

// Compares the whole trimmed tag, so "Vinyl Rip" counts but "vinyl collection" does not.
bool names_vinyl_transfer(std::string_view tag) {
  static constexpr std::string_view kNames[] = {"vinyl",      "vinyl rip",   "vinyl-rip",
                                                "needledrop", "needle drop", "needle-drop"};
  const std::string lower = text::ascii_lower(text::trim(tag));
  return std::find(std::begin(kNames), std::end(kNames), std::string_view(lower)) != std::end(kNames);
}

std::string display_text(std::string_view bytes) { return text::from_utf8_lossy(bytes); }

}  // namespace

std::optional<std::int64_t> bpm_from_text(std::string_view value) {
  value = text::trim(value);
  // Reads the leading run of digits, dots and commas and ignores what follows: "127,5 BPM" becomes
  // "127.5" and rounds to 128. Text that starts with anything else, a minus sign included, gives
  // nullopt.
  std::size_t end = 0;
  while (end < value.size() && (is_ascii_digit(value[end]) || value[end] == '.' || value[end] == ',')) ++end;
  if (end == 0) return std::nullopt;
  std::string number(value.substr(0, end));
  std::replace(number.begin(), number.end(), ',', '.');
  double parsed = 0;
  auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
  // The whole run must be one number. "1,234.5" turns into "1.234.5", where parsing stops at the
  // second dot, so it is refused rather than read as 1.234.
  if (error != std::errc{} || stop != number.data() + number.size()) return std::nullopt;
  if (!std::isfinite(parsed) || parsed <= 0) return std::nullopt;
  const double rounded = std::round(parsed);  // halves away from zero
  // The bound is 2^63 as a double, since the largest int64 has no exact double. Casting a value at
  // or above it would be undefined, so such values are clamped first.
  const std::int64_t bpm = rounded >= 9.2233720368547758e18 ? std::numeric_limits<std::int64_t>::max()
                                                            : static_cast<std::int64_t>(rounded);
  // A positive value below one half, such as 0.4, passes the earlier check but rounds to 0 and is
  // dropped here.
  if (bpm <= 0) return std::nullopt;
  return bpm;
}

std::vector<std::string> source_tags_from_tag(const TagView& tag) {
  static constexpr std::string_view kKeys[] = {"tag", "tags", "source", "keywords", "media_source", "release_source"};
  // At most kMaxTagValues pieces are taken, however many the tag holds.
  std::vector<std::string> pieces;
  for (const TagItem& item : tag.items) {
    if (pieces.size() == kMaxTagValues) break;
    if (!item.text || !(item.key == ItemKey::keywords || free_form_key_is(item, kKeys))) continue;
    // Returning false at the cap stops the split within one long item; the check at the top of the
    // loop stops the walk over further items. Blank pieces do not count towards the cap, which
    // applies before normalization.
    split_at(*item.text, "\n,/;|", [&](std::string_view piece) {
      std::string_view trimmed = text::trim(piece);
      if (!trimmed.empty() && pieces.size() < kMaxTagValues) pieces.emplace_back(trimmed);
      return pieces.size() < kMaxTagValues;
    });
  }
  return normalize_source_tags(pieces);
}

bool apply_vinyl_check(const TagView& tag, std::vector<std::string>& source_tags) {
  static constexpr std::string_view kKeys[] = {"tag", "tags", "keywords"};
  static constexpr std::string_view kMatches[] = {"vinyl", "vinyl-rip", "needledrop", "needle-drop"};
  // Stops at the first item with a matching piece. A comment "Needledrop; 24 bit" matches on its
  // first piece, while "my vinyl collection" does not, since a piece must equal a name in full.
  // Comments are searched here although source_tags_from_tag does not read them, so a file can be
  // marked with no source tags of its own.
  for (const TagItem& item : tag.items) {
    if (!item.text) continue;
    if (item.key != ItemKey::keywords && item.key != ItemKey::comment && !free_form_key_is(item, kKeys)) continue;
    bool matched = false;
    split_at(*item.text, ",/;|", [&](std::string_view piece) {
      const std::string lower = text::ascii_lower(text::trim(piece));
      matched = std::find(std::begin(kMatches), std::end(kMatches), std::string_view(lower)) != std::end(kMatches);
      return !matched;
    });
    if (!matched) continue;
    // The list is compared with the wider set of names, spaced forms included, so an existing
    // "vinyl rip" is kept and no second mark is added. The result is true either way.
    if (std::none_of(source_tags.begin(), source_tags.end(), names_vinyl_transfer)) {
      // The mark matters more than the last of a full list.
      if (source_tags.size() >= kMaxTagValues) source_tags.resize(kMaxTagValues - 1);
      source_tags.emplace_back("vinyl");
    }
    return true;
  }
  return false;
}

std::optional<char32_t> CharCursor::peek() const {
  if (position_ >= text_.size()) return std::nullopt;
  std::u32string one = text::to_code_points(text::take_code_points(text_.substr(position_), 1));
  return one.empty() ? std::nullopt : std::optional<char32_t>(one.front());
}

// Moves by the byte length of one code point, not by one byte, so the next peek starts on a
// character boundary.
void CharCursor::advance() { position_ += text::take_code_points(text_.substr(position_), 1).size(); }

// The cursor moves even when no number comes back: skipped white space stays consumed, and so does
// a digit run too long for 64 bits.
std::optional<std::int64_t> take_number(CharCursor& cursor) {
  while (std::optional<char32_t> c = cursor.peek()) {
    if (!text::is_white_space(*c)) break;
    cursor.advance();
  }
  std::string digits;
  while (std::optional<char32_t> c = cursor.peek()) {
    if (*c < U'0' || *c > U'9') break;
    digits += static_cast<char>(*c);
    cursor.advance();
  }
  if (digits.empty()) return std::nullopt;
  return number_text::parse_integer<std::int64_t>(digits);
}

std::optional<std::int64_t> disc_number_from_folders(std::string_view path) {
  // Starting from the last slash leaves the file's own name out of the search. For
  // "/music/Album/CD2/01.flac" the first name looked at is "CD2", which gives 2. A path without a
  // slash has no folders to search.
  std::size_t end = path.rfind('/');
  while (end != std::string_view::npos && end > 0) {
    std::size_t start = path.rfind('/', end - 1);
    std::string_view name = path.substr(start == std::string_view::npos ? 0 : start + 1,
                                        end - (start == std::string_view::npos ? 0 : start + 1));
    if (!name.empty() && text::is_valid_utf8(name)) {
      const std::string lower = text::ascii_lower(name);
      for (std::string_view word : {"disc", "disk", "cd"}) {
        std::size_t at = lower.find(word);
        if (at == std::string::npos) continue;
        // The word may stand anywhere in the folder name, but only white space may separate it
        // from the number: "Disc 2" gives 2, "Disc-2" gives nothing. A word without a number leads
        // on to the next word, then to the parent folder.
        CharCursor cursor(std::string_view(lower).substr(at + word.size()));
        if (std::optional<std::int64_t> number = take_number(cursor)) return number;
      }
    }
    if (start == std::string_view::npos) break;
    end = start;
  }
  return std::nullopt;
}

NameNumbers numbers_from_file_name(std::string_view stem, std::optional<std::int64_t> folder_disc) {
  CharCursor cursor(stem);
  std::optional<std::int64_t> first = take_number(cursor);
  if (first) {
    std::optional<char32_t> next = cursor.peek();
    if (next && (*next == U' ' || *next == U'-' || *next == U'.' || *next == U'_')) {
      cursor.advance();
      // "1-03 Title" gives 1 and then 3, so disc 1, track 3; with a folder disc of 2 it is disc 2,
      // track 3. In "07 Title" no digits follow the space, so the 7 falls through to the last
      // return as the track number.
      if (std::optional<std::int64_t> second = take_number(cursor)) {
        return NameNumbers{folder_disc ? folder_disc : first, second};
      }
    }
  }
  return NameNumbers{folder_disc, first};
}

FileTrack read_track(const std::string& path) {
  FileTrack track;
  track.path = display_text(path);
  const std::string_view stem = path_stem(path);
  track.title = text::is_valid_utf8(stem) ? std::string(stem) : track.path;
  const std::optional<std::string_view> extension = path_extension(path);

  std::optional<std::int64_t> tag_disc;
  std::optional<std::int64_t> tag_track;
  if (Result<AudioFile> opened = AudioFile::open(path, AudioFile::Access::read_only)) {
    AudioFile& audio = *opened;
    track.readable = true;
    track.duration_seconds = audio.properties().duration_seconds;
    track.sample_rate = audio.properties().sample_rate;
    track.bit_depth = audio.properties().bit_depth;
    // FLAC stream info is read separately only when a property is missing, and fills just the
    // gaps, so values from the audio properties win.
    if ((!track.sample_rate || !track.bit_depth) && extension && text::ascii_iequals(*extension, "flac")) {
      if (std::optional<FlacStreamInfo> info = read_flac_stream_info(path)) {
        if (!track.sample_rate && info->sample_rate && plausible_sample_rate(*info->sample_rate)) {
          track.sample_rate = info->sample_rate;
        }
        if (!track.bit_depth) track.bit_depth = info->bit_depth;
      }
    }

    std::vector<std::unique_ptr<TagAccess>> tags = audio.tags();
    // The container's primary tag kind is preferred; without one the first tag is used. `chosen`
    // is a plain pointer into `tags`, so that vector must outlive it.
    const TagAccess* chosen = tags.empty() ? nullptr : tags.front().get();
    for (const auto& tag : tags) {
      if (tag->kind() == primary_tag_kind(audio.kind())) chosen = tag.get();
    }
    if (chosen) {
      const TagView tag = chosen->read();
      if (std::optional<std::string> title = text_of(tag, ItemKey::title)) track.title = std::move(*title);
      track.artist = text_of(tag, ItemKey::artist);
      track.album = text_of(tag, ItemKey::album);
      track.album_artist = text_of(tag, ItemKey::album_artist);
      tag_disc = number_item(tag, ItemKey::disc_number);
      tag_track = number_item(tag, ItemKey::track_number);
      // The presence of a bpm item decides, not whether it is usable: if it has no text or does
      // not parse, integer_bpm is not consulted.
      std::optional<std::string_view> bpm_text = tag.has_item(ItemKey::bpm) ? tag.first_text(ItemKey::bpm)
                                                                            : tag.first_text(ItemKey::integer_bpm);
      if (bpm_text) track.bpm = bpm_from_text(*bpm_text);
      if (!track.bit_depth) track.bit_depth = bit_depth_from_items(tag);
      track.genre = text_of(tag, ItemKey::genre);
      track.source_tags = source_tags_from_tag(tag);
      track.is_vinyl_rip = apply_vinyl_check(tag, track.source_tags);
      track.year = year_of(tag);
    }
  }

  const std::optional<std::int64_t> folder_disc = disc_number_from_folders(path);
  // A stem that is not valid UTF-8 is replaced by empty text, which yields no track number and
  // leaves just the folder's disc.
  const NameNumbers from_name = numbers_from_file_name(text::is_valid_utf8(stem) ? stem : std::string_view(),
                                                       folder_disc);
  // Disc and track fall back separately, so a tag with only a track number still takes its disc
  // from the path.
  track.disc_number = tag_disc ? tag_disc : from_name.disc;
  track.track_number = tag_track ? tag_track : from_name.track;
  if (extension && text::is_valid_utf8(*extension)) track.format = text::ascii_upper(*extension);
  return track;
}

}  // namespace dusklane::media
