/*
 * Turns stored gender text into the enum by comparing whole words after trimming and lowercasing.
 */
#include "models/enums.hpp"

#include "platform/text.hpp"

namespace dusklane {

std::optional<ArtistGender> artist_gender_from_db_str(std::string_view stored) {
  const std::string word = text::ascii_lower(text::trim(stored));
  if (word == "female") return ArtistGender::female;
  if (word == "male") return ArtistGender::male;
  // EnumTraits lists only the underscore form, so the hyphenated spelling must be matched here by
  // hand.
  if (word == "non_binary" || word == "non-binary") return ArtistGender::non_binary;
  if (word == "other") return ArtistGender::other;
  if (word == "not_applicable" || word == "not applicable") return ArtistGender::not_applicable;
  return std::nullopt;
}

}  // namespace dusklane
