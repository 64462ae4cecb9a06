#include <gtest/gtest.h>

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
  for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator();
       ++it) {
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

// What a kept answer's text becomes on its way to the page.
std::string in_one_byte_characters(std::string_view json) {
  std::string out;
  json::append_wide_escaped(out, json);
  return out;
}

// A large command answer is fetched from the page's own origin, once.
TEST(KeptAnswers, ServedOnceUnderTheirOwnPathsBesideTheFiles) {
  const EmbeddedFiles files = web_interface_files();
  AnswerStore answers;
  std::string large = "[";
  for (int i = 0; i < 20000; ++i) large += R"({"title":"Track )" + std::to_string(i) + R"(","rating":null},)";
  large.back() = ']';
  const std::string first = answers.put(large);
  const std::string second = answers.put("[2]");
  ASSERT_TRUE(first.starts_with(AnswerStore::kPathPrefix)) << first;
  ASSERT_NE(first, second);
  const auto uri = [](const std::string& path) { return std::string(kPageOrigin) + path; };

  const auto answer = respond_to_web_request(files, answers, uri(first));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "application/json");
  EXPECT_FALSE(answer.is_page);
  EXPECT_EQ(answer.body, large);
  EXPECT_EQ(respond_to_web_request(files, answers, uri(first)).status, 404);
  EXPECT_EQ(respond_to_web_request(files, answers, uri(second) + "?again").body, "[2]");
  EXPECT_EQ(respond_to_web_request(files, answers, uri(std::string(AnswerStore::kPathPrefix) + "999")).status, 404);
  EXPECT_EQ(respond_to_web_request(files, answers, "other://localhost" + second).status, 404);
  EXPECT_EQ(respond_to_web_request(files, answers, uri("/index.html")).status, 200);
}

// Characters past U+00FF travel as escapes, so the page reads a text of one
// byte a character; Latin-1 travels as it is.
TEST(KeptAnswers, TravelInOneByteCharacters) {
  const EmbeddedFiles files = web_interface_files();
  AnswerStore answers;
  const std::string path = answers.put("[\"\xd0\xa2\xd1\x80\xd0\xb5\xd0\xba\",\"caf\xc3\xa9\",\"\xf0\x9f\x8e\xb5\"]");
  EXPECT_EQ(respond_to_web_request(files, answers, std::string(kPageOrigin) + path).body,
            "[\"\\u0422\\u0440\\u0435\\u043a\",\"caf\xc3\xa9\",\"\\ud83c\\udfb5\"]");
}

// A kept answer holds its text and no slack (it waits for the page,
// sometimes in vain), whether escaping left it as it was or made it longer,
// and a character never straddles the parts it is escaped in.
TEST(KeptAnswers, HoldTheirEscapedTextWithoutSlack) {
  const EmbeddedFiles files = web_interface_files();
  std::string plain;
  for (int i = 0; i < 50000; ++i) plain += R"({"title":"Track )" + std::to_string(i) + R"("},)";
  std::string wide = "[\"";
  for (std::size_t i = 0; i < (1u << 20) + 3; ++i) wide += "\xf0\x9f\x8e\xb5";
  wide += "\"]";
  for (const std::string& text : {plain, wide}) {
    AnswerStore answers;
    const std::string path = answers.put(text);
    const auto answer = respond_to_web_request(files, answers, std::string(kPageOrigin) + path);
    EXPECT_TRUE(answer.body == in_one_byte_characters(text)) << text.size();
    EXPECT_LE(answer.body.capacity(), answer.body.size() + answer.body.size() / 16) << text.size();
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
      "dusklane://localhost/",           "dusklane://localhost/INDEX.html",
      "dusklane://localhost/index.htm",  "dusklane://localhost//index.html",
      "dusklane://otherhost/index.html", "dusklane://localhost.evil/index.html",
      "dusklane://localhost",            "file:///index.html",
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
