#pragma once

// The two normalisations of source tags (how a recording was obtained):
// the one used for tags read from and written to audio files, and the key
// form the album editor stores.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dusklane::media {

// Canonical spellings for tags read from or written to files, with later
// duplicates (ignoring ASCII case) dropped: "Vinyl" and "needle_drop" give
// "vinyl-rip", "flac" gives "FLAC", "web rip" gives "web-rip".
std::vector<std::string> normalize_source_tags(const std::vector<std::string>& tags);

// The lower-case hyphen-joined key of one editor value, with the standard
// tags' aliases resolved; nothing when the text holds only separators.
std::optional<std::string> normalize_metadata_source_tag_key(std::string_view text);

// The editor's values as keys: values without a key dropped, later keys equal
// to an earlier one (ignoring ASCII case) dropped, order kept.
std::vector<std::string> normalize_metadata_source_tag_keys(const std::vector<std::string>& values);

// Key comparisons made so far on this thread while dropping repeated values
// above; tests read it to check that the work grows linearly with the
// number of values.
std::size_t source_tag_key_comparisons();

}  // namespace dusklane::media
