// What the page may be handed as a picture: the type comes from the bytes,
// only from the allowed formats, and never from what a tag or header says.

#include <gtest/gtest.h>

#include "cover_fixtures.hpp"
#include "media/image_data.hpp"

namespace dusklane::media {
namespace {

using info::testing::solid_image;
using namespace std::string_literals;

TEST(ImageType, IsTakenFromTheBytesOfEachAllowedFormat) {
  const struct {
    const char* format;
    const char* type;
  } cases[] = {
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"}, {"bmp", "image/bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string bytes = solid_image("red", c.format);
    EXPECT_EQ(sniff_image_type(bytes), c.type);
    const std::optional<std::string> url = image_data_url(bytes);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, info::testing::data_url(c.type, bytes));
  }
}

TEST(ImageType, RefusesWhatIsNoAllowedPicture) {
  const std::string cases[] = {
      "",
      info::testing::kNotAPicture,
      R"(<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>)",
      "II*\0 tiff bytes follow here"s,
      std::string("\x89PNG\r\n", 6),  // cut inside the signature
      "RIFF\x10\0\0\0WAVEfmt "s,      // a RIFF file that is no WebP
      "BM",                           // too short for a bitmap header
      "<html><body>not found</body></html>",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(sniff_image_type(bytes));
    EXPECT_FALSE(image_data_url(bytes));
  }
}

TEST(ImageType, RefusesAPictureOverTheSizeCap) {
  std::string bytes = solid_image("red", "png");
  bytes.resize(kMaxImageBytes, '\0');
  EXPECT_TRUE(image_data_url(bytes));
  bytes.push_back('\0');
  EXPECT_FALSE(image_data_url(bytes));
}

TEST(DataUrl, IsDecodedOnlyWhenItIsABase64DataUrlWithAType) {
  const struct {
    const char* url;
    std::optional<std::string> type;  // none: not decoded
    std::string bytes;
  } cases[] = {
      {"data:image/png;base64,aGk=", "image/png", "hi"},
      {"data:image/png;BASE64,aGk=", "image/png", "hi"},
      {"data: image/jpeg ;charset=x;base64,aGk=", " image/jpeg ", "hi"},
      {"data:image/svg+xml;base64,aGk=", "image/svg+xml", "hi"},
      {"DATA:image/png;base64,aGk=", std::nullopt, ""},
      {"data:image/png,aGk=", std::nullopt, ""},
      {"data:;base64,aGk=", std::nullopt, ""},
      {"data: ;base64,aGk=", std::nullopt, ""},
      {"data:image/png;base64", std::nullopt, ""},
      {"data:image/png;base64,aGk", std::nullopt, ""},   // padding missing
      {"data:image/png;base64,a*k=", std::nullopt, ""},  // not base64
      {"data:", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<DecodedDataUrl> decoded = decode_data_url(c.url);
    ASSERT_EQ(decoded.has_value(), c.type.has_value());
    if (!decoded) continue;
    EXPECT_EQ(decoded->content_type, *c.type);
    EXPECT_EQ(decoded->bytes, c.bytes);
  }
}

}  // namespace
}  // namespace dusklane::media
