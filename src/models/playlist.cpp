/*
 * Reads and writes playlists and their rules as JSON. A playlist is a plain member table, but a
 * rule carries a tag that may come after other members, so it is read in two passes. The first
 * pass checks the tag and holds the remaining members as untyped values; the second reads those
 * values into the rule through the member table. Text and already parsed values go through the
 * same templates, so both accept the same forms.
 */
#include "models/playlist.hpp"

#include <array>

#include "json/record.hpp"

namespace dusklane::json {

// The members of the rule's one variant. The tag "kind" is handled by the
// rule's own reader and writer below.
template <>
struct RecordTraits<SavedPlaylistRule> {
  static constexpr std::string_view name = "variant SavedPlaylistRule::FilteredLibrary";
  // The order matters beyond writing: in the array form the values after the tag are matched to
  // these members by position. Adding or removing one means changing kVariantMembers as well.
  static constexpr auto members = std::tuple{
      optional("search", &SavedPlaylistRule::search),       optional("artist", &SavedPlaylistRule::artist),
      optional("genre", &SavedPlaylistRule::genre),         optional("vibe", &SavedPlaylistRule::vibe),
      optional("year_from", &SavedPlaylistRule::year_from), optional("year_to", &SavedPlaylistRule::year_to),
  };
};

template <>
struct RecordTraits<SavedPlaylist> {
  static constexpr std::string_view name = "SavedPlaylist";
  // A missing "rule" is accepted and leaves the playlist manual; the other keys must be present.
  static constexpr auto members = std::tuple{
      required("id", &SavedPlaylist::id),
      required("name", &SavedPlaylist::name),
      required("track_paths", &SavedPlaylist::track_paths),
      with_default("rule", &SavedPlaylist::rule),
      required("created_at", &SavedPlaylist::created_at),
      required("updated_at", &SavedPlaylist::updated_at),
  };
};

template struct RecordCodec<SavedPlaylist>;

namespace {

constexpr std::string_view kTag = "kind";
// Indexed by the numeric value of the rule's Kind when writing, so the order must follow that
// enumeration. Reading compares with the first entry only and always sets filtered_library, so a
// second kind needs changes there too.
constexpr std::array<std::string_view, 1> kKinds{"filtered_library"};
constexpr std::string_view kRuleExpectation = "internally tagged enum SavedPlaylistRule";
constexpr std::size_t kVariantMembers = 6;

// The tag's value: exactly one of the kinds, given as a string.
struct TagCodec {
  // The bool is a placeholder to fit the codec shape; the result is only whether the tag was
  // accepted.
  template <class R>
  static bool read(R& r, bool&) {
    std::string kind;
    if (!r.read_string(kind, "variant identifier")) return false;
    if (kind != kKinds[0]) return r.fail_here(unknown_variant_text(kind, kKinds));
    return true;
  }
};

// The tag may stand anywhere among the members, so the other members are
// held as they are until the whole value has been read; their types are
// checked afterwards (these faults carry no position of their own).
template <class Reader>
bool collect_object(typename Reader::MapAccess& access, Value::Object& held) {
  bool has_tag = false;
  for (;;) {
    std::string_view key;
    bool has = false;
    if (!access.next_key(key, has)) return false;
    if (!has) break;
    bool tag = false;
    if (key == kTag) {
      // Only a repeated tag is caught here. Other repeated keys are all kept in the held object
      // and left to the second pass.
      if (has_tag) return access.reader().fail(duplicate_field_text(kTag));
      has_tag = true;
      if (!access.template read_value<TagCodec>(tag)) return false;
      continue;
    }
    auto& member = held.emplace_back(std::string(key), Value());
    if (!access.template read_value<Codec<Value>>(member.second)) return false;
  }
  // Checked only once the object has ended, since the tag may be its last key. {"artist":"X"} and
  // {} both fail here.
  return has_tag || access.reader().fail(missing_field_text(kTag));
}

// In the array form the tag has no key, so it must be the first element; an empty array therefore
// counts as a missing tag. The later elements are held in order.
template <class Reader>
bool collect_array(typename Reader::SeqAccess& access, Value::Array& held) {
  bool has = false;
  if (!access.next(has)) return false;
  if (!has) return access.reader().fail(missing_field_text(kTag));
  bool tag = false;
  if (!access.template read_element<TagCodec>(tag)) return false;
  for (;;) {
    if (!access.next(has)) return false;
    if (!has) return access.end();
    if (!access.template read_element<Codec<Value>>(held.emplace_back())) return false;
  }
}

// Second pass, over members already stripped of the tag. It writes into the rule as it goes, so
// after a failure the rule may be partly changed.
bool read_variant_members(const Value& held, SavedPlaylistRule& out, Fault& fault) {
  out.kind = SavedPlaylistRule::Kind::filtered_library;
  if (held.kind() == Value::Kind::object) {
    ValueReader reader(held, fault);
    ValueReader::MapAccess access(reader);
    return record_detail::read_object(access, out);
  }
  const Value::Array& given = held.as_array();
  // Reads at most six values, then reports any surplus with the full count. With eight held values
  // the first six are read, and the failure names length 8 against 6 expected; a wrong type among
  // those six is reported first.
  const Value first(Value::Array(given.begin(), given.begin() + std::min(given.size(), kVariantMembers)));
  ValueReader reader(first, fault);
  ValueReader::SeqAccess access(reader);
  if (!record_detail::read_array_form(access, out)) return false;
  if (given.size() > kVariantMembers) {
    return reader.fail(invalid_length_text(given.size(), std::to_string(kVariantMembers) + " elements in sequence"));
  }
  return true;
}

template <class Reader>
bool read_rule(Reader& r, SavedPlaylistRule& out) {
  typename Reader::Form form;
  if (!r.begin_struct(kRuleExpectation, form)) return false;
  Value held;
  bool ok = false;
  if (form == Reader::Form::map) {
    typename Reader::MapAccess access(r);
    held = Value(Value::Object{});
    ok = collect_object<Reader>(access, held.as_object());
  } else {
    typename Reader::SeqAccess access(r);
    held = Value(Value::Array{});
    ok = collect_array<Reader>(access, held.as_array());
  }
  // Runs whether or not collecting succeeded, with the outcome passed in, and comes before the
  // second pass so that the input value is finished first.
  if (!r.end_struct(form, ok)) return false;
  // The second pass has a fault of its own because it reads the held copy; only its message is
  // handed on to the caller's reader.
  Fault fault;
  if (!read_variant_members(held, out, fault)) return r.fail(fault.message);
  return true;
}

}  // namespace

// The tag goes first, followed by the members in table order.
void Codec<SavedPlaylistRule>::write(Writer& w, const SavedPlaylistRule& rule) {
  w.begin_object();
  w.plain_key(kTag);
  w.string(kKinds[static_cast<std::size_t>(rule.kind)]);
  record_detail::write_members(w, rule);
  w.end_object();
}

bool Codec<SavedPlaylistRule>::read(TextReader& r, SavedPlaylistRule& out) { return read_rule(r, out); }

bool Codec<SavedPlaylistRule>::read(ValueReader& r, SavedPlaylistRule& out) { return read_rule(r, out); }

}  // namespace dusklane::json
