#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <string>

#include "json/wide_escapes.hpp"
#include "shell/content_types.hpp"
#include "shell/embedded_files.hpp"
#include "shell/page_shim.hpp"
#include "shell/web_scheme.hpp"

namespace dusklane::shell {
namespace {

TEST(ContentTypes, ChosenByExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-3f2a.js", "text/javascript; charset=utf-8"},  // module scripts need this
      {"/assets/index-3f2a.css", "text/css; charset=utf-8"},
      {"/assets/vinyl-rip-1c.svg", "image/svg+xml"},
      {"/assets/bg-77.jpg", "image/jpeg"},
      {"/assets/ICON.PNG", "image/png"},
      {"/assets/data.bin", "application/octet-stream"},
      {"/assets/no-extension", "application/octet-stream"},
      {"/assets.dir/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for_path(c.path), c.type) << c.path;
}

// The program serves what its build embedded: every file unpacks, and the
// page finds each script and stylesheet it names.
TEST(EmbeddedWebFiles, EveryFileUnpacksAndThePageFindsItsAssets) {
  const EmbeddedFiles files = web_interface_files();
  ASSERT_NE(files.find("/index.html"), nullptr);
  for (const auto& file : files.files()) {
    const auto bytes = unpack(file);
    ASSERT_TRUE(bytes) << file.path;
    EXPECT_EQ(bytes->size(), file.unpacked_size) << file.path;
    EXPECT_EQ(file.content_type, content_type_for_path(file.path)) << file.path;
  }

  const std::string page = *unpack(*files.find("/index.html"));
  const std::regex reference(R"((?:src|href)="\.?(/assets/[^"]+)\")");
  int references = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator(); ++it) {
    ++references;
    EXPECT_NE(files.find((*it)[1].str()), nullptr) << (*it)[1].str();
  }
  EXPECT_GE(references, 2) << page;
}

// The page bridge comes with the web files, as one classic script (injected
// before the page's own, it can import nothing) that defines the interface.
TEST(EmbeddedWebFiles, CarryThePageBridge) {
  const auto bridge = page_bridge_source(web_interface_files());
  ASSERT_TRUE(bridge);
  EXPECT_NE(bridge->find("__DUSKLANE__"), std::string::npos);
  EXPECT_NE(bridge->find(kMessageChannel), std::string::npos);
  EXPECT_EQ(bridge->find("import "), std::string::npos);
  EXPECT_FALSE(page_bridge_source(EmbeddedFiles({})));
}

// The text inside gzip bytes, or "(not gzip)".
std::string gunzip(const std::string& bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "(not gzip)";
  std::string out(64 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return status == Z_STREAM_END ? out : "(not gzip)";
}

// What a kept answer's text becomes on its way to the page.
std::string in_one_byte_characters(std::string_view json) {
  std::string out;
  json::append_wide_escaped(out, json);
  return out;
}

// A large command answer is fetched from the page's own origin, once, as
// gzip bytes that inflate to the answer.
TEST(KeptAnswers, ServedOnceUnderTheirOwnPathsBesideTheFiles) {
  const EmbeddedFiles files = web_interface_files();
  AnswerStore answers;
  std::string large = "[";
  for (int i = 0; i < 20000; ++i) large += R"({"title":"Track )" + std::to_string(i) + R"(","rating":null},)";
  large.back() = ']';
  const auto first = answers.put(large);
  const auto second = answers.put("[2]");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->starts_with(AnswerStore::kPathPrefix)) << *first;
  ASSERT_NE(*first, *second);
  const auto uri = [](const std::string& path) { return std::string(kPageOrigin) + path; };

  const auto answer = respond_to_web_request(files, answers, uri(*first));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "application/gzip");
  EXPECT_FALSE(answer.is_page);
  EXPECT_LT(answer.body.size(), large.size() / 4);
  EXPECT_EQ(gunzip(answer.body), large);
  EXPECT_EQ(respond_to_web_request(files, answers, uri(*first)).status, 404);
  EXPECT_EQ(gunzip(respond_to_web_request(files, answers, uri(*second) + "?again").body), "[2]");
  EXPECT_EQ(respond_to_web_request(files, answers, uri(std::string(AnswerStore::kPathPrefix) + "999")).status, 404);
  EXPECT_EQ(respond_to_web_request(files, answers, "other://localhost" + *second).status, 404);
  EXPECT_EQ(respond_to_web_request(files, answers, uri("/index.html")).status, 200);
}

// Characters past U+00FF travel as escapes, so the page reads a text of one
// byte a character; Latin-1 travels as it is.
TEST(KeptAnswers, TravelInOneByteCharacters) {
  const EmbeddedFiles files = web_interface_files();
  AnswerStore answers;
  const auto path = answers.put("[\"\xd0\xa2\xd1\x80\xd0\xb5\xd0\xba\",\"caf\xc3\xa9\",\"\xf0\x9f\x8e\xb5\"]");
  ASSERT_TRUE(path);
  EXPECT_EQ(gunzip(respond_to_web_request(files, answers, std::string(kPageOrigin) + *path).body),
            "[\"\\u0422\\u0440\\u0435\\u043a\",\"caf\xc3\xa9\",\"\\ud83c\\udfb5\"]");
}

// A kept answer holds its compressed bytes and no more (it waits for the
// page, sometimes in vain), whether it shrinks a lot or hardly at all.
TEST(KeptAnswers, HoldOnlyTheirCompressedBytes) {
  const EmbeddedFiles files = web_interface_files();
  std::string repetitive;
  for (int i = 0; i < 50000; ++i) repetitive += R"({"title":"Track )" + std::to_string(i) + R"("},)";
  std::string noisy(1 << 20, ' ');
  std::uint32_t seed = 12345;
  for (char& c : noisy) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>('!' + (seed >> 24) % 90);
  }
  for (const std::string& text : {repetitive, noisy}) {
    AnswerStore answers;
    const auto path = answers.put(text);
    ASSERT_TRUE(path);
    const auto answer = respond_to_web_request(files, answers, std::string(kPageOrigin) + *path);
    EXPECT_EQ(gunzip(answer.body), text);
    EXPECT_LE(answer.body.capacity(), answer.body.size() + answer.body.size() / 16) << text.size();
  }
}

// A large answer is compressed in pieces side by side; joined, they are one
// gzip stream of the whole text.
TEST(KeptAnswers, LargeAnswersInflateWhole) {
  const EmbeddedFiles files = web_interface_files();
  std::string large;
  std::uint32_t seed = 7;
  while (large.size() < (21u << 20) + 12345) {
    seed = seed * 1664525u + 1013904223u;
    large += R"({"title":"Track )" + std::to_string(seed >> 8) + (seed % 3 == 0 ? "\u00e9" : "") + R"("},)";
  }
  AnswerStore answers;
  const auto path = answers.put(large);
  ASSERT_TRUE(path);
  const auto answer = respond_to_web_request(files, answers, std::string(kPageOrigin) + *path);
  const std::string inflated = gunzip(answer.body);
  const std::string sent = in_one_byte_characters(large);
  EXPECT_EQ(inflated.size(), sent.size());
  EXPECT_TRUE(inflated == sent);
}

// A large answer is escaped in pieces; a character never straddles two.
TEST(KeptAnswers, LargeAnswersInAnotherScriptInflateWhole) {
  const EmbeddedFiles files = web_interface_files();
  AnswerStore answers;
  // Four lengths of four-byte characters: whatever the number of pieces,
  // some piece would begin inside a character.
  for (std::size_t count = 1u << 20; count < (1u << 20) + 4; ++count) {
    std::string large = "[\"";
    for (std::size_t i = 0; i < count; ++i) large += "\xf0\x9f\x8e\xb5";
    large += "\"]";
    const auto path = answers.put(large);
    ASSERT_TRUE(path);
    const std::string inflated = gunzip(respond_to_web_request(files, answers, std::string(kPageOrigin) + *path).body);
    EXPECT_TRUE(inflated == in_one_byte_characters(large)) << count;
  }
}

TEST(EmbeddedWebFiles, DamagedBytesAreAnErrorNotGarbage) {
  static const unsigned char garbage[] = {0x1b, 0xff, 0x00, 0x42};
  const EmbeddedFile damaged{"/broken.js", "text/javascript", garbage, 100};
  const auto bytes = unpack(damaged);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(error_text(bytes.error()), "Embedded file /broken.js is damaged");
}

TEST(WebScheme, ServesExactPathsOfTheOwnOriginOnly) {
  const EmbeddedFiles files = web_interface_files();
  const auto page = respond_to_web_request(files, "dusklane://localhost/index.html?reload=1#top");
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.is_page);  // pages carry the content-security policy
  EXPECT_NE(page.body.find("<div id=\"root\""), std::string::npos);

  const char* refused[] = {
      "dusklane://localhost/",
      "dusklane://localhost/INDEX.html",
      "dusklane://localhost/index.htm",
      "dusklane://localhost//index.html",
      "dusklane://otherhost/index.html",
      "dusklane://localhost.evil/index.html",
      "dusklane://localhost",
      "file:///index.html",
  };
  for (const char* uri : refused) {
    const auto answer = respond_to_web_request(files, uri);
    EXPECT_EQ(answer.status, 404) << uri;
    EXPECT_FALSE(answer.is_page) << uri;
  }
}

TEST(WebScheme, ScriptsAndStylesAreNotPages) {
  const EmbeddedFiles files = web_interface_files();
  for (const auto& file : files.files()) {
    if (file.path == "/index.html") continue;
    const auto answer = respond_to_web_request(files, std::string(kPageOrigin) + std::string(file.path));
    EXPECT_EQ(answer.status, 200) << file.path;
    EXPECT_EQ(answer.content_type, file.content_type) << file.path;
    EXPECT_EQ(answer.is_page, file.content_type.starts_with("text/html")) << file.path;
  }
}

TEST(WebScheme, OwnPagesAreRecognisedByOrigin) {
  EXPECT_TRUE(is_own_page_uri("dusklane://localhost/index.html"));
  EXPECT_FALSE(is_own_page_uri("dusklane://localhostevil/index.html"));
  EXPECT_FALSE(is_own_page_uri("https://localhost/index.html"));
  EXPECT_FALSE(is_own_page_uri("about:blank"));
}

}  // namespace
}  // namespace dusklane::shell
