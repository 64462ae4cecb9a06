#pragma once

// Where the elements of one array sit in a JSON text, found by stepping over
// the text instead of reading it into values: a large answer's records can
// then be compared and cut out by their bytes.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dusklane::json {

struct TextSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct ArraySpans {
  TextSpan array;                 // from "[" to "]" inclusive
  std::vector<TextSpan> elements; // each element's text, in order
};

// Where the array sits that is reached from the document's root through the
// object members named in `path` (compared with their text as written); none
// when the text has no array there. Members before the wanted ones are
// stepped over, the array itself is not.
std::optional<std::size_t> find_array(std::string_view text, std::span<const std::string_view> path);

// The elements of the array that starts at `offset`; none when the text is
// cut short. The text is taken to be well-formed.
std::optional<ArraySpans> array_at(std::string_view text, std::size_t offset);

}  // namespace dusklane::json
