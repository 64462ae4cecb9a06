// Feeds arbitrary text to the URL parser.
//
// Text before the first newline is a base URL, the rest the input parsed
// against it (without a newline, the input is parsed on its own). Besides
// crashes, hangs and leaks, it checks that
//   - a failed parse always explains itself,
//   - a URL's href parses back to the same href, on its own and against the
//     URL itself,
//   - an http(s) URL's origin is its scheme, host and port,
//   - an http URL changed to https keeps that round trip.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/url.hpp"

namespace {

using dusklane::net::Url;

[[noreturn]] void broken() { std::abort(); }

void check_round_trip(const Url& url) {
  const std::string href = url.href();
  auto again = Url::parse(href);
  if (!again || again->href() != href) broken();
  auto against_itself = Url::parse(href, url);
  if (!against_itself || against_itself->href() != href) broken();
}

void check_url(Url url) {
  check_round_trip(url);
  (void)url.origin();
  if (url.scheme() != "http" && url.scheme() != "https") return;
  if (url.origin() != url.scheme() + "://" + url.host_and_port()) broken();
  if (url.scheme() == "http" && url.set_scheme("https")) check_round_trip(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto newline = text.find('\n');
  dusklane::Result<Url> parsed = dusklane::fail("unset");
  if (newline == std::string_view::npos) {
    parsed = Url::parse(text);
  } else {
    auto base = Url::parse(text.substr(0, newline));
    if (!base) return 0;
    check_url(*base);
    parsed = Url::parse(text.substr(newline + 1), *base);
  }
  if (!parsed) {
    if (dusklane::error_text(parsed.error()).empty()) broken();
    return 0;
  }
  check_url(std::move(*parsed));
  return 0;
}
