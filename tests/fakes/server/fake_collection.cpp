/*
 * Imitates the server's record collection and its desktop-state import in memory. install
 * registers the routes; their handlers and the public accessors work on one State behind one
 * mutex. Create and update bodies are checked first and then turned into stored items, lookups
 * answer from releases a test has added beforehand, and an import sorts its rows into maps that
 * tests can query. The handlers keep a reference to State, so the FakeCollection must outlive the
 * last request the server handles. Objects keep their keys in insertion order, so dumped texts are
 * predictable.
 */
#include "fakes/server/fake_collection.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace dusklane::fakes {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kItemsRoute = "/api/tessan/collection/items";
constexpr std::array kOwnedFormats{"vinyl", "cd", "cassette", "digital"};
constexpr std::array kArchiveStatuses{"archived", "not_archived", "partial", "unknown"};
constexpr std::array kReleaseStatuses{"confirmed", "probable", "unresolved", "investigating"};
constexpr std::array kLookupModes{"discogs_first", "discogs", "musicbrainz", "all"};
constexpr std::array kReleaseSources{"discogs", "musicbrainz"};

// A value that is not a string matches nothing, so a field that or_null reports as null counts as
// invalid.
template <std::size_t N>
bool one_of(const Json& value, const std::array<const char*, N>& names) {
  return value.is_string() &&
         std::any_of(names.begin(), names.end(), [&](const char* name) { return value.get<std::string>() == name; });
}

Reply bad_request(const std::string& message) { return Reply::json(400, Json{{"error", message}}.dump()); }
Reply not_found(const std::string& message) { return Reply::json(404, Json{{"error", message}}.dump()); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; with `form`, "+" is a space as well.
std::string decoded(std::string_view text, bool form) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must be there, otherwise the percent sign is kept as it is: "%4" and "%zz"
    // pass through unchanged. "%2F" gives 2 * 16 + 15 = 47, a slash. Output is not scanned again,
    // so "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += form && text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

std::map<std::string, std::string> query_of(const std::string& target) {
  std::map<std::string, std::string> query;
  const std::size_t mark = target.find('?');
  if (mark == std::string::npos) return query;
  std::string_view rest = std::string_view(target).substr(mark + 1);
  while (!rest.empty()) {
    // Taking the smaller of the position and the size turns "not found" into "up to the end", here
    // and for the equals sign.
    const std::size_t amp = std::min(rest.find('&'), rest.size());
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t eq = std::min(pair.find('='), pair.size());
    // A key without "=" gets an empty value, and a repeated key keeps its last one. Splitting
    // comes before decoding, so an encoded "&" or "=" stays part of its value.
    query[decoded(pair.substr(0, eq), true)] = eq < pair.size() ? decoded(pair.substr(eq + 1), true) : "";
    // The last pair has no "&" after it, so the step is limited to what is left.
    rest.remove_prefix(std::min(amp + 1, rest.size()));
  }
  return query;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// An empty text passes, so callers that need at least one digit must check for that separately.
bool all_digits(const std::string& text) { return std::all_of(text.begin(), text.end(), is_digit); }

std::optional<std::uint64_t> decimal(const std::string& text) {
  // Eighteen digits always fit into 64 bits, so stoull cannot overflow. The empty text is refused
  // here, since all_digits would accept it.
  if (text.empty() || text.size() > 18 || !all_digits(text)) return std::nullopt;
  return std::stoull(text);
}

// Malformed JSON gives a discarded value instead of an exception. It is neither an object nor an
// array, so the callers' is_object checks refuse it.
Json parsed(const std::string& body) { return Json::parse(body, nullptr, false); }

// Makes an absent key and an explicit null look the same. The result is a copy, so it does not
// depend on the object's lifetime.
Json or_null(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? Json(nullptr) : *found;
}
Json or_empty_list(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? Json::array() : *found;
}

// What is wrong with a create or update body, or "".
std::string payload_problem(const Json& payload) {
  // The checks run in order and the first failure is reported, so a body with several faults gets
  // the message for the earliest. item_of relies on release, ownedFormat and archiveStatus being
  // present once this has passed.
  if (!payload.is_object()) return "Collection item payload must be a JSON object";
  const Json release = or_null(payload, "release");
  if (!release.is_object()) return "release is required";
  if (!one_of(or_null(release, "source"), kReleaseSources)) return "release.source is invalid";
  if (!or_null(release, "sourceId").is_string()) return "release.sourceId is required";
  if (!one_of(or_null(payload, "ownedFormat"), kOwnedFormats)) return "ownedFormat is invalid";
  if (!one_of(or_null(payload, "archiveStatus"), kArchiveStatuses)) return "archiveStatus is invalid";
  // This field is optional: absent or null passes, and item_of then stores "unresolved".
  const Json release_status = or_null(payload, "releaseStatus");
  if (!release_status.is_null() && !one_of(release_status, kReleaseStatuses)) return "releaseStatus is invalid";
  return "";
}

// The item the server stores for a payload: the release's summary copied
// beside the release itself.
Json item_of(const std::string& id, const Json& payload, const std::string& created_at, const std::string& updated_at) {
  // at() throws when a key is missing, so the payload must carry release, ownedFormat and
  // archiveStatus.
  const Json& release = payload.at("release");
  Json item;
  item["id"] = id;
  item["barcode"] = or_null(payload, "barcode");
  for (const char* key : {"source", "sourceId", "sourceUrl", "title", "artist", "year", "country"}) {
    item[key] = or_null(release, key);
  }
  // An absent or null list is stored as an empty one, so readers of an item find a list here
  // unless the release sent some other type.
  for (const char* key : {"formats", "catalogNumbers", "pressingIdentifiers"}) item[key] = or_empty_list(release, key);
  item["trackCount"] = or_null(release, "trackCount");
  item["thumbUrl"] = or_null(release, "thumbUrl");
  // The whole release is kept as well, including parts the summary leaves out, such as its tracks.
  item["release"] = release;
  item["ownedFormat"] = payload.at("ownedFormat");
  item["archiveStatus"] = payload.at("archiveStatus");
  const Json release_status = or_null(payload, "releaseStatus");
  item["releaseStatus"] = release_status.is_null() ? Json("unresolved") : release_status;
  item["shelfLocation"] = or_null(payload, "shelfLocation");
  item["notes"] = or_null(payload, "notes");
  item["createdAt"] = created_at;
  item["updatedAt"] = updated_at;
  return item;
}

// The release id a typed Discogs reference names: "123", "r123", "[r123]" or
// an address with "/release/123..." in it.
std::optional<std::string> discogs_release_id(std::string reference) {
  if (const std::size_t at = reference.find("/release/"); at != std::string::npos) {
    // "/release/" is nine characters long. The digits after it are taken up to the first other
    // character, so "/release/123-Title" gives "123".
    reference = reference.substr(at + 9);
    reference = reference.substr(0, std::find_if_not(reference.begin(), reference.end(), is_digit) - reference.begin());
  } else {
    // The brackets go first, so that the "r" inside them is in front for the next step: "[r123]",
    // "r123", "123".
    if (reference.starts_with('[') && reference.ends_with(']')) reference = reference.substr(1, reference.size() - 2);
    if (reference.starts_with('r') || reference.starts_with('R')) reference.erase(0, 1);
  }
  // This refuses an empty rest, other characters and more than 18 digits. The id is returned as
  // text, so leading zeros survive and count when the release is looked up.
  if (!decimal(reference)) return std::nullopt;
  return reference;
}

}  // namespace

// tick, find and server_has expect the caller to hold the mutex. record_lookup takes it itself, so
// it must be called before a handler locks.
struct FakeCollection::State {
  mutable std::mutex mutex;
  std::vector<Json> items;  // oldest first
  std::size_t clock = 0;    // seconds after the fake's epoch, one per change
  // Advanced by the create route alone; add_item uses the id the test gives it.
  std::size_t next_id = 1;
  std::map<std::string, Json> barcode_releases;
  std::map<std::string, Json> discogs_releases;
  std::set<std::string> looked_up;  // barcodes answered before (the server's cache)
  std::vector<std::string> lookup_bodies;

  // Unset means the server has every track, while an empty set means it has none.
  std::optional<std::set<std::string>> server_tracks;
  std::size_t imports = 0;
  std::optional<std::string> last_import;
  std::map<std::string, Json> playlists;
  std::map<std::string, Json> track_state;
  std::map<std::string, Json> overrides;
  std::map<std::string, Json> loudness;
  std::map<std::string, Json> cache_rows;  // kind + "\n" + key
  std::optional<Json> session;

  // Returns the present time and moves the clock on by one second, so successive changes get
  // different stamps. A clock of 3725 gives 01:02:05. The hours wrap after a day's worth of
  // changes, and the date never moves.
  std::string tick() {
    const std::size_t now = clock++;
    const auto two = [](std::size_t value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
    return "2026-01-01T" + two(now / 3600 % 24) + ":" + two(now / 60 % 60) + ":" + two(now % 60) + "Z";
  }

  // The pointer leads into items and is valid until that list next grows or shrinks, so it must
  // not be kept past the lock.
  Json* find(const std::string& id) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const Json& item) { return item["id"] == id; });
    return found == items.end() ? nullptr : &*found;
  }

  bool server_has(const std::string& path) const { return !server_tracks || server_tracks->contains(path); }

  // The body is noted before anyone checks it, so refused lookups show up in lookup_bodies too.
  // The lock ends with this call, and handlers lock again for their answer.
  Json record_lookup(const std::string& body) {
    std::lock_guard lock(mutex);
    lookup_bodies.push_back(body);
    return parsed(body);
  }
};

namespace {

// A local path as the server names it, through the first mapping whose
// source folder holds it.
std::string translated(const Json& mappings, const std::string& path) {
  // The order of the mappings matters: the first match wins, even if a later one names a deeper
  // folder.
  for (const Json& mapping : mappings) {
    // Trailing slashes are cut from both prefixes so that "/music/" and "/music" behave alike, but
    // a lone "/" is kept as the root.
    std::string source = mapping.value("sourcePrefix", "");
    while (source.size() > 1 && source.ends_with('/')) source.pop_back();
    std::string target = mapping.value("targetPrefix", "");
    while (target.size() > 1 && target.ends_with('/')) target.pop_back();
    // An empty source would otherwise become the folder "/" and match every absolute path.
    if (source.empty()) continue;
    if (path == source) return target;
    // The closing slash keeps "/music" from matching "/musical/a.flac". With "/music" mapped to
    // "/srv/media", "/music/a.flac" becomes "/srv/media/a.flac"; a target of "/" gives "/a.flac"
    // instead of a doubled slash.
    const std::string folder = source == "/" ? source : source + "/";
    if (path.starts_with(folder)) return (target == "/" ? "" : target) + "/" + path.substr(folder.size());
  }
  // A path outside every mapping is passed on unchanged, and may still be one the server has.
  return path;
}

std::optional<std::string> dumped(const std::map<std::string, Json>& rows, const std::string& key) {
  const auto found = rows.find(key);
  return found == rows.end() ? std::nullopt : std::optional(found->second.dump());
}

// An import must carry each of these as an array, even if empty. The import handler indexes and
// loops over them without further checks, so a list it starts to use belongs here as well.
constexpr std::array kImportLists{"rootMappings", "playlists",          "artistImages",           "artistInfos",
                                  "albumInfos",   "albumPrimaryGenres", "trackMetadataOverrides", "trackLoudness",
                                  "trackAppState"};

}  // namespace

// Runs read while the mutex is held. The plain auto return type makes the result a value, so no
// reference into the state leaves the lock; read itself must not call anything that locks again.
template <class Read>
auto FakeCollection::locked(Read&& read) const {
  std::lock_guard lock(state_->mutex);
  return read(*state_);
}

// The state lives on the heap and exists before install runs, because the route handlers capture a
// reference to it.
FakeCollection::FakeCollection(FakeLibraryServer& server) : state_(std::make_unique<State>()) { install(server); }

// Defined here because deleting the state needs the complete State type.
FakeCollection::~FakeCollection() = default;

std::string FakeCollection::release_json(const std::string& source_id, const std::string& title,
                                         const std::string& artist, const std::string& source) {
  Json release;
  release["source"] = source;
  release["sourceId"] = source_id;
  release["sourceUrl"] = "https://releases.example/" + source + "/" + source_id;
  release["title"] = title;
  release["artist"] = artist;
  release["year"] = 1999;
  release["country"] = "UK";
  release["formats"] = Json::array({"Vinyl", "LP"});
  release["catalogNumbers"] = Json::array({"CAT-" + source_id});
  release["pressingIdentifiers"] = Json::array();
  release["trackCount"] = 2;
  release["thumbUrl"] = nullptr;
  // One track has a length and the other a null one, so a test sees both cases. Their number must
  // agree with trackCount above.
  release["tracks"] = Json::array(
      {Json{{"position", "A1"}, {"title", title + " (part 1)"}, {"durationSeconds", 241}},
       Json{{"position", "B1"}, {"title", title + " (part 2)"}, {"durationSeconds", nullptr}}});
  return release.dump();
}

std::string FakeCollection::add_item(const std::string& id, const std::string& payload_json) {
  // Nothing is validated here, unlike in the create route: a payload without release, ownedFormat
  // or archiveStatus makes item_of throw.
  const Json payload = parsed(payload_json);
  std::lock_guard lock(state_->mutex);
  // One tick serves both stamps, so a new item has equal createdAt and updatedAt.
  const std::string now = state_->tick();
  state_->items.push_back(item_of(id, payload, now, now));
  return state_->items.back().dump();
}

void FakeCollection::remove_item(const std::string& id) {
  std::lock_guard lock(state_->mutex);
  // An unknown id changes nothing, and a removal does not advance the clock.
  std::erase_if(state_->items, [&](const Json& item) { return item["id"] == id; });
}

std::vector<std::string> FakeCollection::items() const {
  return locked([](const State& state) {
    std::vector<std::string> texts;
    for (const Json& item : state.items) texts.push_back(item.dump());
    return texts;
  });
}

std::optional<std::string> FakeCollection::item(const std::string& id) const {
  return locked([&](State& state) {
    const Json* found = state.find(id);
    return found ? std::optional(found->dump()) : std::nullopt;
  });
}

void FakeCollection::add_barcode_release(const std::string& barcode, const std::string& candidate_json) {
  std::lock_guard lock(state_->mutex);
  state_->barcode_releases[barcode] = parsed(candidate_json);
}

// The id has to be the bare digits, such as "123", because that is the form the lookup route
// reduces a typed reference to.
void FakeCollection::add_discogs_release(const std::string& release_id, const std::string& candidate_json) {
  std::lock_guard lock(state_->mutex);
  state_->discogs_releases[release_id] = parsed(candidate_json);
}

std::vector<std::string> FakeCollection::lookup_bodies() const {
  return locked([](const State& state) { return state.lookup_bodies; });
}

// Replaces the earlier set and affects later imports; rows already imported stay as they are.
void FakeCollection::set_server_track_paths(std::set<std::string> paths) {
  std::lock_guard lock(state_->mutex);
  state_->server_tracks = std::move(paths);
}

// Counts imports that passed the checks, so a refused body changes neither this number nor
// last_import_body.
std::size_t FakeCollection::import_count() const {
  return locked([](const State& state) { return state.imports; });
}

std::optional<std::string> FakeCollection::last_import_body() const {
  return locked([](const State& state) { return state.last_import; });
}

// Playlists are keyed by id, so importing the same one again replaces it and leaves the count
// unchanged.
std::size_t FakeCollection::imported_playlist_count() const {
  return locked([](const State& state) { return state.playlists.size(); });
}

std::optional<std::string> FakeCollection::imported_playlist(const std::string& id) const {
  return locked([&](const State& state) { return dumped(state.playlists, id); });
}

std::size_t FakeCollection::imported_track_state_count() const {
  return locked([](const State& state) { return state.track_state.size(); });
}

// Rows are found by the translated path, not by the desktop's own. The row itself is kept as sent,
// with its trackPath untouched.
std::optional<std::string> FakeCollection::imported_track_state(const std::string& server_path) const {
  return locked([&](const State& state) { return dumped(state.track_state, server_path); });
}

std::size_t FakeCollection::imported_override_count() const {
  return locked([](const State& state) { return state.overrides.size(); });
}

std::size_t FakeCollection::imported_loudness_count() const {
  return locked([](const State& state) { return state.loudness.size(); });
}

std::size_t FakeCollection::imported_cache_row_count() const {
  return locked([](const State& state) { return state.cache_rows.size(); });
}

// A later import without a session does not clear an earlier one, so this stays true once a
// session has arrived.
bool FakeCollection::imported_session() const {
  return locked([](const State& state) { return state.session.has_value(); });
}

void FakeCollection::install(FakeLibraryServer& server) {
  State& state = *state_;

  server.on("GET", std::string(kItemsRoute), [&state](const RecordedRequest& request, const RouteParams&) {
    auto query = query_of(request.target);
    // Indexing the map adds an empty value for a missing key, which decimal refuses, so absent and
    // malformed limits share one answer. The optional parameters are tested with contains first,
    // since for them absence is allowed.
    const auto limit = decimal(query["limit"]);
    if (!limit) return bad_request("limit is required and must be a whole number");
    std::uint64_t offset = 0;
    if (query.contains("offset")) {
      const auto given = decimal(query["offset"]);
      if (!given) return bad_request("offset must be a whole number");
      offset = *given;
    }
    // A null value marks a filter that was not given and matches every item. A parameter that is
    // present but empty is not null, and fails the check against the allowed names. The order here
    // must match the indexes used in that check.
    const std::array<std::pair<const char*, Json>, 3> filters{{
        {"ownedFormat", query.contains("ownedFormat") ? Json(query["ownedFormat"]) : Json()},
        {"archiveStatus", query.contains("archiveStatus") ? Json(query["archiveStatus"]) : Json()},
        {"releaseStatus", query.contains("releaseStatus") ? Json(query["releaseStatus"]) : Json()},
    }};
    const bool known = (filters[0].second.is_null() || one_of(filters[0].second, kOwnedFormats)) &&
                       (filters[1].second.is_null() || one_of(filters[1].second, kArchiveStatuses)) &&
                       (filters[2].second.is_null() || one_of(filters[2].second, kReleaseStatuses));
    if (!known) return bad_request("ownedFormat, archiveStatus and releaseStatus take their enumeration's values");

    std::lock_guard lock(state.mutex);
    // The pointers lead into the stored items, which is sound because the lock is held until the
    // reply is built.
    std::vector<const Json*> matching;
    for (const Json& item : state.items) {
      // An item stored with a null barcode never equals the text asked for, so this filter leaves
      // it out.
      if (query.contains("barcode") && item["barcode"] != query["barcode"]) continue;
      if (std::any_of(filters.begin(), filters.end(), [&](const auto& filter) {
            return !filter.second.is_null() && item[filter.first] != filter.second;
          })) {
        continue;
      }
      matching.push_back(&item);
    }
    // The total counts all matches before paging. With 5 matches, a limit of 2 and an offset of 4,
    // the page has one item and a total of 5; an offset past the end gives an empty page, not an
    // error.
    Json page{{"items", Json::array()}, {"total", matching.size()}, {"limit", *limit}, {"offset", offset}};
    for (std::size_t i = offset; i < matching.size() && i - offset < *limit; ++i) page["items"].push_back(*matching[i]);
    return Reply::json(200, page.dump());
  });

  server.on("POST", std::string(kItemsRoute), [&state](const RecordedRequest& request, const RouteParams&) {
    const Json payload = parsed(request.body);
    // Checking before the lock and the tick means that a refused body uses up neither an id nor a
    // second of the clock.
    if (const std::string problem = payload_problem(payload); !problem.empty()) return bad_request(problem);
    std::lock_guard lock(state.mutex);
    const std::string now = state.tick();
    state.items.push_back(item_of("item-" + std::to_string(state.next_id++), payload, now, now));
    return Reply::json(201, state.items.back().dump());
  });

  // The id is taken from the path as sent: an encoded "/" in it would split
  // the decoded path, so patterns with more segments lead here too.
  const auto raw_id = [](const RecordedRequest& request) {
    std::string_view rest = std::string_view(request.target).substr(kItemsRoute.size() + 1);
    // The query is cut off before decoding, so an encoded "?" stays in the id. "+" is left alone,
    // as it means a space in form data but not in a path: "a%2Fb+c?x=1" gives "a/b+c".
    return decoded(rest.substr(0, std::min(rest.find('?'), rest.size())), false);
  };
  const auto read = [&state, raw_id](const RecordedRequest& request, const RouteParams&) {
    std::lock_guard lock(state.mutex);
    const Json* item = state.find(raw_id(request));
    return item ? Reply::json(200, item->dump()) : not_found("Collection item not found");
  };
  // An update replaces the whole item although the method is PATCH: optional fields the body
  // leaves out become null or their default. The id and createdAt are carried over from the stored
  // item, and updatedAt gets a new tick.
  const auto update = [&state, raw_id](const RecordedRequest& request, const RouteParams&) {
    const Json payload = parsed(request.body);
    if (const std::string problem = payload_problem(payload); !problem.empty()) return bad_request(problem);
    std::lock_guard lock(state.mutex);
    Json* item = state.find(raw_id(request));
    if (!item) return not_found("Collection item not found");
    *item = item_of((*item)["id"], payload, (*item)["createdAt"], state.tick());
    return Reply::json(200, item->dump());
  };
  std::string pattern = std::string(kItemsRoute);
  // Four patterns of growing length cover ids with up to three slashes in them.
  for (int segments = 1; segments <= 4; ++segments) {
    pattern += "/:s" + std::to_string(segments);
    server.on("GET", pattern, read);
    server.on("PATCH", pattern, update);
  }

  server.on("POST", "/api/tessan/collection/barcode/lookup",
            [&state](const RecordedRequest& request, const RouteParams&) {
              // This locks and unlocks on its own; the handler takes the mutex again further down,
              // once the body has been checked.
              const Json body = state.record_lookup(request.body);
              if (!body.is_object() || !or_null(body, "barcode").is_string() || !or_null(body, "force").is_boolean() ||
                  !one_of(or_null(body, "lookupMode"), kLookupModes)) {
                return bad_request("barcode, force and lookupMode are required");
              }
              const std::string barcode = body["barcode"];
              // The empty barcode is handled first because all_digits would let it pass.
              if (barcode.empty()) return bad_request("Barcode is required");
              if (!all_digits(barcode)) return bad_request("Barcode must contain only digits");
              std::lock_guard lock(state.mutex);
              const auto found = state.barcode_releases.find(barcode);
              // Read before the barcode is noted, so the first answer is not cached and a repeated
              // one is. A forced lookup reports false but still counts for the next, and barcodes
              // without a release are remembered as well.
              const bool cached = !body["force"].get<bool>() && state.looked_up.contains(barcode);
              state.looked_up.insert(barcode);
              // A barcode has at most one release here, so the selected one is also the sole
              // candidate. The message is filled just when nothing was found.
              Json result{
                  {"barcode", barcode},
                  {"lookupMode", body["lookupMode"]},
                  {"status", found == state.barcode_releases.end() ? "not_found" : "found"},
                  {"selected", found == state.barcode_releases.end() ? Json() : found->second},
                  {"candidates", found == state.barcode_releases.end() ? Json::array() : Json::array({found->second})},
                  {"cached", cached},
                  {"fetchedAt", "2026-01-01T12:00:00Z"},
                  {"message",
                   found == state.barcode_releases.end() ? Json("No release found for barcode " + barcode) : Json()}};
              return Reply::json(200, result.dump());
            });

  server.on("POST", "/api/tessan/collection/discogs-release/lookup",
            [&state](const RecordedRequest& request, const RouteParams&) {
              const Json body = state.record_lookup(request.body);
              if (!body.is_object() || !or_null(body, "release").is_string()) return bad_request("release is required");
              const std::string reference = body["release"];
              if (reference.empty()) return bad_request("Release reference is required");
              // The different spellings of a reference are reduced to digits first, so "[r123]"
              // and "123" find the same release.
              const auto id = discogs_release_id(reference);
              if (!id) return bad_request("Not a Discogs release reference: " + reference);
              std::lock_guard lock(state.mutex);
              const auto found = state.discogs_releases.find(*id);
              const bool known = found != state.discogs_releases.end();
              Json result{{"barcode", ""},
                          {"lookupMode", "discogs"},
                          {"status", known ? "found" : "not_found"},
                          {"selected", known ? found->second : Json()},
                          {"candidates", known ? Json::array({found->second}) : Json::array()},
                          {"cached", false},
                          {"fetchedAt", "2026-01-01T12:00:00Z"},
                          {"message", known ? Json() : Json("No Discogs release " + *id)}};
              return Reply::json(200, result.dump());
            });

  server.on("POST", "/api/tessan/import/desktop-state", [&state](const RecordedRequest& request, const RouteParams&) {
    const Json body = parsed(request.body);
    if (!body.is_object() || !or_null(body, "sourceDatabasePath").is_string()) {
      return bad_request("Desktop state payload must be an object with sourceDatabasePath");
    }
    // All lists are checked before anything is stored, so a body refused here leaves the counters
    // and the imported rows alone.
    for (const char* list : kImportLists) {
      if (!or_null(body, list).is_array()) return bad_request(std::string(list) + " must be an array");
    }
    const Json& mappings = body["rootMappings"];
    std::lock_guard lock(state.mutex);
    ++state.imports;
    state.last_import = request.body;

    Json summary;
    summary["sourceDatabasePath"] = body["sourceDatabasePath"];
    std::size_t tracks_found = 0;
    std::size_t tracks_missing = 0;
    // Paths the server does not have are counted but left out of the stored playlist. Of three
    // paths with one unknown, two are stored, in their original order, and the summary reports 2
    // imported and 1 missing.
    for (const Json& playlist : body["playlists"]) {
      Json stored{{"name", playlist.value("name", "")}, {"trackPaths", Json::array()}};
      for (const Json& path : playlist.value("trackPaths", Json::array())) {
        const std::string server_path = translated(mappings, path.get<std::string>());
        if (!state.server_has(server_path)) {
          ++tracks_missing;
          continue;
        }
        ++tracks_found;
        stored["trackPaths"].push_back(server_path);
      }
      state.playlists[playlist.value("id", "")] = std::move(stored);
    }
    summary["playlistsImported"] = body["playlists"].size();
    summary["playlistTracksImported"] = tracks_found;
    summary["playlistTracksMissing"] = tracks_missing;

    // The kind in front of the key keeps an artist's image and info apart although both go by the
    // same name. The result is the number of rows sent, so two rows with one key count twice here
    // but leave one stored row.
    const auto cache = [&](const char* list, const char* kind, auto key_of) {
      for (const Json& row : body[list]) state.cache_rows[std::string(kind) + "\n" + key_of(row)] = row;
      return body[list].size();
    };
    const auto name = [](const Json& row) { return row.value("name", ""); };
    summary["artistImagesImported"] = cache("artistImages", "image", name);
    summary["artistInfosImported"] = cache("artistInfos", "artist", name);
    summary["albumInfosImported"] = cache("albumInfos", "album", [](const Json& row) { return row.value("key", ""); });
    // A genre row is identified by two fields. The separator between them keeps "ab" with "c"
    // apart from "a" with "bc".
    summary["albumPrimaryGenresImported"] = cache("albumPrimaryGenres", "genre", [](const Json& row) {
      return row.value("album", "") + "\x1f" + row.value("albumArtist", "");
    });

    // Track rows are set (never added to) under their server path.
    const auto track_rows = [&](const char* list, std::map<std::string, Json>& rows, const char* imported,
                                const char* missing) {
      // Rows whose track the server lacks are skipped. Of two rows that translate to one server
      // path the later is kept, though both count as found, so found and missing add up to the
      // rows sent.
      std::size_t found = 0;
      for (const Json& row : body[list]) {
        const std::string server_path = translated(mappings, row.value("trackPath", ""));
        if (!state.server_has(server_path)) continue;
        rows[server_path] = row;
        ++found;
      }
      summary[imported] = found;
      summary[missing] = body[list].size() - found;
    };
    track_rows("trackMetadataOverrides", state.overrides, "trackMetadataOverridesImported",
               "trackMetadataOverridesMissing");
    track_rows("trackLoudness", state.loudness, "trackLoudnessImported", "trackLoudnessMissing");
    track_rows("trackAppState", state.track_state, "trackAppStateImported", "trackAppStateMissing");

    // The session is optional: null, absent or not an object all mean there is none, and the
    // import still succeeds.
    const Json session = or_null(body, "playbackSession");
    std::size_t session_missing = 0;
    if (session.is_object()) {
      for (const Json& path : session.value("queuePaths", Json::array())) {
        // Missing queue entries are merely counted. The session is stored as it was sent, with its
        // paths untranslated and the missing ones still in the queue.
        if (!state.server_has(translated(mappings, path.get<std::string>()))) ++session_missing;
      }
      state.session = session;
    }
    summary["playbackSessionImported"] = session.is_object();
    summary["playbackSessionTracksMissing"] = session_missing;
    return Reply::json(200, summary.dump());
  });
}

}  // namespace dusklane::fakes
