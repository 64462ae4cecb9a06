// The URL test data of web-platform-tests (data/wpt/, BSD-licensed; see the
// README there) run against net::Url.

#include <gtest/gtest.h>
#include <unicode/uvernum.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/url.hpp"

namespace dusklane::net {
namespace {

using nlohmann::json;

json load_data(const std::string& name) {
  std::ifstream in(std::string(DUSKLANE_URL_TEST_DATA_DIR) + "/" + name);
  if (!in) ADD_FAILURE() << "cannot open " << name;
  return json::parse(in);
}

// The files mix comment strings with the case objects.
std::vector<json> cases_of(const json& data) {
  std::vector<json> cases;
  for (const auto& entry : data) {
    if (entry.is_object()) cases.push_back(entry);
  }
  return cases;
}

// The scheme named at the start of a URL text, lower-cased, or none.
std::optional<std::string> leading_scheme(std::string_view text) {
  std::string scheme;
  for (char c : text) {
    if (scheme.empty() && static_cast<unsigned char>(c) <= 0x20) continue;  // leading controls and spaces
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') {
      if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
      return scheme;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return std::nullopt;
}

struct UrlCase {
  json entry;
  // The scheme of the expected result; for a failure, the scheme the input
  // names or else the base's ("" for a relative input without a base).
  std::string scheme;
  bool in_scope;  // an http(s) result, or a failure against an http(s) base

  std::string input() const { return entry["input"]; }
  std::optional<std::string> base() const {
    return entry["base"].is_string() ? std::optional<std::string>(entry["base"]) : std::nullopt;
  }
  bool expects_failure() const { return entry.value("failure", false); }
  std::string label() const {
    return "input `" + input() + "`" + (base() ? " base `" + *base() + "`" : std::string(" without base"));
  }
};

bool is_http(const std::optional<std::string>& scheme) { return scheme == "http" || scheme == "https"; }

std::vector<UrlCase> load_url_cases() {
  std::vector<UrlCase> cases;
  for (auto& entry : cases_of(load_data("urltestdata.json"))) {
    UrlCase c{entry, {}, false};
    const auto base_scheme = c.base() ? leading_scheme(*c.base()) : std::nullopt;
    if (c.expects_failure()) {
      c.scheme = leading_scheme(c.input()).value_or(base_scheme.value_or(""));
      c.in_scope = is_http(c.scheme) || is_http(base_scheme);
    } else {
      const std::string protocol = entry["protocol"];
      c.scheme = protocol.substr(0, protocol.size() - 1);
      c.in_scope = is_http(c.scheme);
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

const std::vector<UrlCase>& url_cases() {
  static const std::vector<UrlCase> cases = load_url_cases();
  return cases;
}

Result<Url> parse_case(const UrlCase& c) {
  if (!c.base()) return Url::parse(c.input());
  auto base = Url::parse(*c.base());
  if (!base) return fail(std::move(base.error()).context("the base does not parse"));
  return Url::parse(c.input(), *base);
}

// Empty when the parse gives what the case expects; else what differs.
std::string mismatches(const UrlCase& c) {
  const auto url = parse_case(c);
  if (c.expects_failure()) return url ? "parsed as `" + url->href() + "` but should fail" : "";
  if (!url) return "failed (" + url.error().full_text() + ")";
  const std::pair<const char*, std::string> fields[] = {
      {"href", url->href()},         {"protocol", url->protocol()},  {"username", url->username()},
      {"password", url->password()}, {"host", url->host_and_port()}, {"hostname", url->hostname()},
      {"port", url->port_text()},    {"pathname", url->pathname()},  {"search", url->search()},
      {"hash", url->hash()},         {"origin", url->origin()},
  };
  std::string differences;
  for (const auto& [name, actual] : fields) {
    if (!c.entry.contains(name)) continue;  // older entries carry no origin
    const std::string expected = c.entry[name];
    if (actual != expected) differences += std::string(name) + ": `" + actual + "` instead of `" + expected + "`; ";
  }
  // The serialization must read back as itself.
  const auto again = Url::parse(url->href());
  if (!again || again->href() != url->href()) differences += "href does not parse back to itself; ";
  return differences;
}

std::map<std::string, int> run_cases(bool in_scope) {
  std::map<std::string, int> counts;
  for (const auto& c : url_cases()) {
    if (c.in_scope != in_scope) continue;
    ++counts[c.scheme];
    EXPECT_EQ(mismatches(c), "") << c.label();
  }
  return counts;
}

TEST(UrlStandardData, HttpAndHttpsCasesMatchEveryField) {
  const auto counts = run_cases(true);
  // Every http(s) case of the file ran (and the non-special one that must
  // fail against an http base).
  const std::map<std::string, int> expected{{"http", 392}, {"https", 53}, {"non-special", 1}};
  EXPECT_EQ(counts, expected);
}

TEST(UrlStandardData, CasesOfOtherSchemesMatchEveryField) {
  const auto counts = run_cases(false);
  int total = 0;
  for (const auto& [scheme, count] : counts) total += count;
  EXPECT_EQ(total, 891 - 446);
}

// Hosts whose expected form follows the IDNA mapping table of Unicode 16:
// format characters it newly ignores, and IDNA2003 exceptions it dropped
// (capital sharp s now maps to "ß", not "ss"; U+04C0, U+2183 and U+2F868 are
// now mapped instead of refused). ICU before 76 carries an older table.
bool needs_unicode16_idna(const std::string& input) {
  static const std::set<std::string> kInputs = {
      "look\u180Eout.net", "look\u206Bout.net", "\u04C0.com",     "\U0002F868.com",
      "\u2183.com",        "\u1E9E.com",        "\u1E9E.foo.com",
  };
  return kInputs.contains(input);
}

// Host names through the host parser of an http URL.
TEST(UrlStandardData, ToAsciiHostsMatch) {
  int ran = 0;
  int left_to_newer_icu = 0;
  for (const auto& entry : cases_of(load_data("toascii.json"))) {
    const std::string input = entry["input"];
    if (U_ICU_VERSION_MAJOR_NUM < 76 && needs_unicode16_idna(input)) {
      ++left_to_newer_icu;
      continue;
    }
    ++ran;
    const auto url = Url::parse("http://" + input + "/x");
    if (entry["output"].is_null()) {
      EXPECT_FALSE(url) << input << " gave " << url->href();
      continue;
    }
    const std::string output = entry["output"];
    if (!url) {
      ADD_FAILURE() << input << ": " << url.error().full_text();
      continue;
    }
    EXPECT_EQ(url->hostname(), output) << input;
    EXPECT_EQ(url->host_and_port(), output) << input;
    EXPECT_EQ(url->pathname(), "/x") << input;
    EXPECT_EQ(url->href(), "http://" + output + "/x") << input;
  }
  EXPECT_EQ(ran + left_to_newer_icu, 87);
  EXPECT_EQ(left_to_newer_icu, U_ICU_VERSION_MAJOR_NUM < 76 ? 7 : 0);
}

// Queries and fragments are always encoded as UTF-8.
TEST(UrlStandardData, Utf8PercentEncodingMatches) {
  int ran = 0;
  for (const auto& entry : cases_of(load_data("percent-encoding.json"))) {
    ++ran;
    const std::string input = entry["input"];
    const std::string output = entry["output"]["utf-8"];
    const auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->search(), "?" + output) << input;
    EXPECT_EQ(url->hash(), "#" + output) << input;
  }
  EXPECT_EQ(ran, 7);
}

}  // namespace
}  // namespace dusklane::net
