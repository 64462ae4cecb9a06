#pragma once

// A secret store that holds no password, for reading the settings where no
// step needs the server password.

#include <optional>
#include <string>
#include <string_view>

#include "platform/secret/secret_store.hpp"

namespace dusklane::secret {

class NoPasswordStore final : public SecretStore {
 public:
  Status store_password(const Account&, std::string_view) override { return fail("No password is kept here"); }
  Result<std::optional<std::string>> read_password(const Account&) override { return none(); }
  Status remove_password(const Account&) override { return {}; }
  Result<std::optional<std::string>> read_shared_password() override { return none(); }
  Status remove_shared_password() override { return {}; }

 private:
  static Result<std::optional<std::string>> none() { return std::optional<std::string>(); }
};

}  // namespace dusklane::secret
