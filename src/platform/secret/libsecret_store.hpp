#pragma once

#include "platform/secret/secret_store.hpp"

namespace dusklane::secret {

// The server passwords as Secret Service items (libsecret, over D-Bus) in
// the default collection, one per server address and user name. Without a
// reachable service every call fails; there is no fallback to any other
// storage.
class LibsecretStore final : public SecretStore {
 public:
  Status store_password(const Account& account, std::string_view password) override;
  Result<std::optional<std::string>> read_password(const Account& account) override;
  Status remove_password(const Account& account) override;
  Result<std::optional<std::string>> read_shared_password() override;
  Status remove_shared_password() override;
};

}  // namespace dusklane::secret
