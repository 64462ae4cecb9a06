#pragma once

// The desktop session's secret store, holding the one secret the program
// keeps: the library server password.

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::secret {

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Stores the server password, replacing an earlier value.
  virtual Status store_password(std::string_view password) = 0;
  // The stored server password; none when there is no entry.
  virtual Result<std::optional<std::string>> read_password() = 0;
  // Removes the entry; removing a missing entry succeeds.
  virtual Status remove_password() = 0;
};

// The process-wide store backed by the session's Secret Service.
SecretStore& session_secret_store();

}  // namespace dusklane::secret
