#include "platform/secret/libsecret_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace dusklane::secret {
namespace {

constexpr const char* kEntryAttribute = "entry";
constexpr const char* kEntryName = "tessan_backend_password";
constexpr const char* kLabel = "Dusklane Audio Library server password";

const SecretSchema* password_schema() {
  static const SecretSchema schema = {
      "app.dusklane.AudioLibrary.ServerPassword",
      SECRET_SCHEMA_NONE,
      {{kEntryAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Owns a GError filled by a libsecret call.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() { g_clear_error(&error_); }

  GError** out() { return &error_; }
  bool failed() const { return error_ != nullptr; }
  Error to_error(std::string_view what) const {
    std::string message(what);
    message += ": ";
    message += error_ ? error_->message : "unknown error";
    return Error(std::move(message));
  }

 private:
  GError* error_ = nullptr;
};

// A password returned by libsecret, wiped and freed on release.
struct SecretPasswordFree {
  void operator()(gchar* password) const { secret_password_free(password); }
};
using SecretPassword = std::unique_ptr<gchar, SecretPasswordFree>;

}  // namespace

Status LibsecretStore::store_password(std::string_view password) {
  const std::string value(password);
  GErrorSlot error;
  const gboolean stored = secret_password_store_sync(
      password_schema(), SECRET_COLLECTION_DEFAULT, kLabel, value.c_str(), nullptr, error.out(),
      kEntryAttribute, kEntryName, nullptr);
  if (!stored || error.failed()) return fail(error.to_error("Unable to store the server password"));
  return {};
}

Result<std::optional<std::string>> LibsecretStore::read_password() {
  GErrorSlot error;
  SecretPassword password(secret_password_lookup_sync(password_schema(), nullptr, error.out(),
                                                      kEntryAttribute, kEntryName, nullptr));
  if (error.failed()) return fail(error.to_error("Unable to read the server password"));
  if (!password) return std::optional<std::string>();
  return std::optional<std::string>(password.get());
}

Status LibsecretStore::remove_password() {
  GErrorSlot error;
  // Returns false both when nothing matched and on error; only the error counts.
  secret_password_clear_sync(password_schema(), nullptr, error.out(), kEntryAttribute,
                             kEntryName, nullptr);
  if (error.failed()) return fail(error.to_error("Unable to remove the server password"));
  return {};
}

SecretStore& session_secret_store() {
  static LibsecretStore store;
  return store;
}

}  // namespace dusklane::secret
