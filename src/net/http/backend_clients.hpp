#pragma once

// The clients of the library server: each server operation builds the one it
// needs and drops it with the operation (no connection outlives it).
//
//   kind            connect  total  read   redirects  body cap
//   standard        3 s      30 s   -      none       16 MiB
//   status_probe    3 s      12 s   -      none       16 MiB   (also the stream diagnosis)
//   library_load    3 s      90 s   -      none       256 MiB
//   download        3 s      -      30 s   none       16 MiB   (bodies go to a sink)
//   external_asset  3 s      30 s   -      5          16 MiB   (never given credentials)

#include <cstddef>

#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::net::http {

// Ordinary answers: lists of albums or artists of a large library stay far
// below this.
inline constexpr std::size_t kAnswerBodyCap = std::size_t{16} << 20;
// The whole server library in one answer: 50,000 tracks are about 30 MB of
// JSON, so this leaves room for libraries several times larger.
inline constexpr std::size_t kLibraryBodyCap = std::size_t{256} << 20;

inline constexpr const char* kBackendUserAgent = "TessanDesktop/0.1";

enum class ClientKind { standard, status_probe, library_load, download, external_asset };

ClientOptions client_options(ClientKind kind);

// Builds the client, or fails with "Unable to create Tessan backend HTTP
// client: ..." (or the streaming / external artwork form of that message).
Result<Client> make_client(ClientKind kind);

}  // namespace dusklane::net::http
