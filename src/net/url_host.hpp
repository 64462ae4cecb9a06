#pragma once

// Hosts of URLs as the URL Standard parses and writes them: domain names
// (ASCII, international names in their punycode form), IPv4 and IPv6
// addresses, the opaque hosts of non-special schemes, and the empty host.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error.hpp"

namespace dusklane::net {

struct DomainHost {
  std::string ascii;  // lower-case; never empty
  bool operator==(const DomainHost&) const = default;
};

struct Ipv4Host {
  std::uint32_t address = 0;
  bool operator==(const Ipv4Host&) const = default;
};

struct Ipv6Host {
  std::array<std::uint16_t, 8> pieces{};
  bool operator==(const Ipv6Host&) const = default;
};

// The host of a non-special URL, kept as written apart from percent-encoding.
struct OpaqueHost {
  std::string text;  // never empty
  bool operator==(const OpaqueHost&) const = default;
};

// "file:///x" and "scheme://" have a host, and it is empty.
struct EmptyHost {
  bool operator==(const EmptyHost&) const = default;
};

using Host = std::variant<DomainHost, Ipv4Host, Ipv6Host, OpaqueHost, EmptyHost>;

// Whether the host follows the rules of special schemes (http, https, file,
// ...: domains and IP addresses) or of the others (opaque hosts).
enum class HostRules { special, opaque };

// Parses the host part of a URL (the text between the authority's userinfo
// and port, still percent-encoded, IPv6 addresses in brackets). Fails with the
// reason the host is refused.
Result<Host> parse_host(std::string_view input, HostRules rules);

// The host as a URL writes it: IPv4 in dotted decimal, IPv6 in brackets in
// its shortest form with lower-case hexadecimal.
std::string serialize_host(const Host& host);

// The IPv4 parser, including its short forms ("127.1", "0x7f.1", "017700000001").
Result<Ipv4Host> parse_ipv4(std::string_view input);

// The IPv6 parser for the text between the brackets.
Result<Ipv6Host> parse_ipv6(std::string_view input);

// The standard's "domain to ASCII" with beStrict false: an ASCII name is only
// lower-cased; any other name goes through UTS #46 (non-transitional, CheckBidi
// and CheckJoiners on, no STD3 rules, no DNS length checks). Fails for names
// that UTS #46 refuses and for an empty result. Forbidden domain code points
// are left to parse_host.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace dusklane::net
