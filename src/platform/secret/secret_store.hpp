#pragma once

// The desktop session's secret store, holding the one secret the program
// keeps: the library server password, one entry per server and user.

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::secret {

// The server address and user name an entry belongs to; both are part of
// the entry's lookup key, so another server or user never finds it.
struct Account {
  std::string_view server;
  std::string_view user;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Stores the account's password, replacing an earlier value.
  virtual Status store_password(const Account& account, std::string_view password) = 0;
  // The account's stored password; none when it has no entry.
  virtual Result<std::optional<std::string>> read_password(const Account& account) = 0;
  // Removes the account's entry; removing a missing entry succeeds.
  virtual Status remove_password(const Account& account) = 0;

  // The single entry older versions kept for whatever server was set, read
  // once when a database from before per-account entries is upgraded.
  virtual Result<std::optional<std::string>> read_shared_password() = 0;
  virtual Status remove_shared_password() = 0;
};

// The process-wide store backed by the session's Secret Service.
SecretStore& session_secret_store();

}  // namespace dusklane::secret
