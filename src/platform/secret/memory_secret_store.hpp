#pragma once

#include <map>
#include <utility>

#include "platform/secret/secret_store.hpp"

namespace dusklane::secret {

// An in-memory secret store for tests, with switches that make each kind of
// call fail the way an unreachable service would.
class MemorySecretStore final : public SecretStore {
 public:
  using Key = std::pair<std::string, std::string>;  // server, user

  std::map<Key, std::string> passwords;
  std::optional<std::string> shared_password;  // the entry of older versions
  bool fail_store = false;
  bool fail_read = false;
  bool fail_remove = false;

  // The entry of one account, for checks.
  std::optional<std::string> password_of(std::string_view server, std::string_view user) const {
    const auto found = passwords.find(Key(server, user));
    if (found == passwords.end()) return std::nullopt;
    return found->second;
  }

  Status store_password(const Account& account, std::string_view value) override {
    if (fail_store) return fail("Unable to store the server password: service unavailable");
    passwords.insert_or_assign(key(account), std::string(value));
    return {};
  }
  Result<std::optional<std::string>> read_password(const Account& account) override {
    if (fail_read) return fail("Unable to read the server password: service unavailable");
    return password_of(account.server, account.user);
  }
  Status remove_password(const Account& account) override {
    if (fail_remove) return fail("Unable to remove the server password: service unavailable");
    passwords.erase(key(account));
    return {};
  }
  Result<std::optional<std::string>> read_shared_password() override {
    if (fail_read) return fail("Unable to read the server password: service unavailable");
    return shared_password;
  }
  Status remove_shared_password() override {
    if (fail_remove) return fail("Unable to remove the server password: service unavailable");
    shared_password.reset();
    return {};
  }

 private:
  static Key key(const Account& account) { return Key(account.server, account.user); }
};

}  // namespace dusklane::secret
