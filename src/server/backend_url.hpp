#pragma once

// The library server's address: the text the user typed, turned into the
// exact origin ("scheme://host[:port]") every request is sent to. Nothing
// normalised is stored; each operation normalises the settings it loaded.
//
// Plain http is allowed only for hosts on this machine or a private network,
// so that a password never crosses the internet in clear text; an address
// typed without a scheme gets https unless its host is local.

#include <optional>
#include <string>
#include <string_view>

#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

inline constexpr const char* kBackendUrlNotConfigured = "Dusklane Audio Library backend URL is not configured";

// Whether a URL host (as the URL parser writes it: "[::1]", "10.0.0.2",
// "nas.lan.") names this machine or a private network: loopback, private,
// link-local and shared IPv4 ranges, ::1, ::, fe80::/10, fc00::/7, and
// "localhost", "*.localhost", single-label names and the private-use domains
// ".local", ".home.arpa", ".lan", ".internal".
bool is_local_backend_host(std::string_view host);

// The server origin of a typed address, or the one message that says what is
// wrong with it. An address the URL parser refuses is quoted with its user
// information masked, so a typed password is never echoed.
Result<std::string> normalize_backend_url(std::string_view address);

// The origin of `explicit_address` when it is not blank; otherwise of the
// saved address, but only while the server is the library source.
Result<std::string> backend_url_from_settings(const AppSettings& settings,
                                              const std::optional<std::string>& explicit_address);

// The origin of the saved address in server mode. Outside server mode, with
// no saved address, or with one that does not normalise, the one text
// "Dusklane Audio Library backend URL is not configured" (the rule's own
// message is not passed on).
Result<std::string> configured_backend_origin(const AppSettings& settings);

// An image address the server names, usable as it is: an address with a
// scheme stays exactly as written; any other is resolved against `origin`
// ("/img/7.jpg" and "img/7.jpg" both become origin + "/img/7.jpg"). Blank
// gives "", and what cannot be resolved is given back trimmed.
std::string resolve_backend_asset_url(std::string_view origin, std::string_view asset);

}  // namespace dusklane::server
