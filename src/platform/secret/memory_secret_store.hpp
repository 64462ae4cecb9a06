#pragma once

#include "platform/secret/secret_store.hpp"

namespace dusklane::secret {

// An in-memory secret store for tests, with switches that make each kind of
// call fail the way an unreachable service would.
class MemorySecretStore final : public SecretStore {
 public:
  std::optional<std::string> password;
  bool fail_store = false;
  bool fail_read = false;
  bool fail_remove = false;

  Status store_password(std::string_view value) override {
    if (fail_store) return fail("Unable to store the server password: service unavailable");
    password = std::string(value);
    return {};
  }
  Result<std::optional<std::string>> read_password() override {
    if (fail_read) return fail("Unable to read the server password: service unavailable");
    return password;
  }
  Status remove_password() override {
    if (fail_remove) return fail("Unable to remove the server password: service unavailable");
    password.reset();
    return {};
  }
};

}  // namespace dusklane::secret
