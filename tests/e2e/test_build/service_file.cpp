/*
 * Both directions go through one table that pairs a key with a pointer to a string member, so the
 * writer and the reader cannot disagree on a name. The time-out is a number and is handled apart
 * from the table. The reader takes lines in any order and gives up at the first one it cannot use,
 * so a blank line is an error too.
 */
#include "e2e/test_build/service_file.hpp"

#include <charconv>
#include <fstream>
#include <map>
#include <string>

namespace dusklane::e2e {
namespace fs = std::filesystem;
namespace {

using Field = std::string info::ServiceEndpoints::*;
// A new string field of the endpoints needs an entry here to be written and accepted.
const std::map<std::string, Field> kFields = {
    {"musicbrainz", &info::ServiceEndpoints::musicbrainz},
    {"musicbrainz_site", &info::ServiceEndpoints::musicbrainz_site},
    {"wikipedia", &info::ServiceEndpoints::wikipedia},
    {"wikidata", &info::ServiceEndpoints::wikidata},
    {"commons", &info::ServiceEndpoints::commons},
};
constexpr const char* kTimeoutKey = "timeout_ms";

}  // namespace

Status write_service_file(const fs::path& home, const info::ServiceEndpoints& endpoints) {
  const fs::path file = home / kServiceFileName;
  std::ofstream out(file);
  for (const auto& [key, field] : kFields) out << key << '=' << endpoints.*field << '\n';
  out << kTimeoutKey << '=' << endpoints.timeout.count() << '\n';
  // Closing flushes the buffer, so a write that fails only then still shows in the check below; a
  // failed open shows there too.
  out.close();
  if (!out) return fail("Failed to write " + file.string());
  return {};
}

Result<info::ServiceEndpoints> read_service_file(const fs::path& home) {
  const fs::path file = home / kServiceFileName;
  std::ifstream in(file);
  if (!in) return fail("No fake service addresses at " + file.string());
  info::ServiceEndpoints endpoints;
  std::size_t seen = 0;
  bool has_timeout = false;
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return fail("Malformed line in " + file.string() + ": " + line);
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == kTimeoutKey) {
      long long milliseconds = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
      // The number must fill the whole value: "250" passes, while "250ms" stops at the 'm' and is
      // refused.
      if (error != std::errc() || end != value.data() + value.size()) return fail("Malformed time-out: " + value);
      endpoints.timeout = std::chrono::milliseconds(milliseconds);
      has_timeout = true;
    } else if (const auto field = kFields.find(key); field != kFields.end()) {
      endpoints.*(field->second) = value;
      ++seen;
    } else {
      return fail("Unknown key in " + file.string() + ": " + key);
    }
  }
  if (seen != kFields.size() || !has_timeout) return fail("Incomplete fake service addresses in " + file.string());
  return endpoints;
}

}  // namespace dusklane::e2e
