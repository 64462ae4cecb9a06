#pragma once

#include "platform/secret/secret_store.hpp"

namespace dusklane::secret {

// The server password as one Secret Service item (libsecret, over D-Bus) in
// the default collection. Without a reachable service every call fails;
// there is no fallback to any other storage.
class LibsecretStore final : public SecretStore {
 public:
  Status store_password(std::string_view password) override;
  Result<std::optional<std::string>> read_password() override;
  Status remove_password() override;
};

}  // namespace dusklane::secret
