/*
 * Passwords travel to and from the Secret Service through libsecret's blocking calls. Each account
 * method copies the account's views into null-terminated strings, passes them as attribute names
 * and values under a schema, and lets a GErrorSlot catch the GError. Reads then finish in
 * password_of() and removals in removed(), which turn that slot into a Result or Status. The
 * shared entry has a schema of its own and is read and removed here, not written.
 */
#include "platform/secret/libsecret_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace dusklane::secret {
namespace {

// The one entry of older versions, whatever the server.
constexpr const char* kEntryAttribute = "entry";
constexpr const char* kEntryName = "tessan_backend_password";
// An entry per server address and user name.
constexpr const char* kServerAttribute = "server";
constexpr const char* kUserAttribute = "user";
constexpr const char* kLabel = "Dusklane Audio Library server password";

// Lookups match the schema name as well, so the two kinds of entry never
// find each other.
const SecretSchema* shared_schema() {
  // Static storage keeps the returned pointer valid after the call. The attribute with a null name
  // ends the list.
  static const SecretSchema schema = {
      "app.dusklane.AudioLibrary.ServerPassword",
      SECRET_SCHEMA_NONE,
      {{kEntryAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

const SecretSchema* account_schema() {
  // Both attributes are declared here because the calls below pass both. Changing the schema name
  // or an attribute name would leave entries already stored out of reach.
  static const SecretSchema schema = {"app.dusklane.AudioLibrary.ServerAccountPassword",
                                      SECRET_SCHEMA_NONE,
                                      {{kServerAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {kUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Owns a GError filled by a libsecret call.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  // A copy would hold the same GError and free it a second time.
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  // g_clear_error() does nothing when no error was set, so a slot can be destroyed after a
  // successful call too.
  ~GErrorSlot() { g_clear_error(&error_); }

  GError** out() { return &error_; }
  bool failed() const { return error_ != nullptr; }
  Error to_error(std::string_view what) const {
    std::string message(what);
    message += ": ";
    // The pointer can be null here, since store_password() also reports a false result that came
    // without an error.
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

// The error is tested before the pointer, because a null password comes back both from a failed
// lookup and from one that found nothing. Only the second may be reported as an absent entry.
Result<std::optional<std::string>> password_of(SecretPassword password, const GErrorSlot& error) {
  if (error.failed()) return fail(error.to_error("Unable to read the server password"));
  if (!password) return std::optional<std::string>();
  // The text is copied into the result before `password` goes out of scope and frees libsecret's
  // buffer.
  return std::optional<std::string>(password.get());
}

Status removed(const GErrorSlot& error) {
  // libsecret answers false both when nothing matched and on error; only the error counts.
  if (error.failed()) return fail(error.to_error("Unable to remove the server password"));
  return {};
}

}  // namespace

Status LibsecretStore::store_password(const Account& account, std::string_view password) {
  const std::string value(password);
  const std::string server(account.server);
  const std::string user(account.user);
  // The label is for people who browse the keyring and takes no part in lookups. User "ann" on
  // server "host" gives "... password for ann on host"; with an empty user it is "... password for
  // host".
  const std::string label = std::string(kLabel) + " for " + (user.empty() ? "" : user + " on ") + server;
  GErrorSlot error;
  // The first nullptr is the cancellable, so the call blocks until the service answers. The
  // attributes follow the error slot as name and value pairs, and the last nullptr ends them.
  const gboolean stored = secret_password_store_sync(account_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                     value.c_str(), nullptr, error.out(), kServerAttribute,
                                                     server.c_str(), kUserAttribute, user.c_str(), nullptr);
  if (!stored || error.failed()) return fail(error.to_error("Unable to store the server password"));
  return {};
}

Result<std::optional<std::string>> LibsecretStore::read_password(const Account& account) {
  const std::string server(account.server);
  const std::string user(account.user);
  GErrorSlot error;
  SecretPassword password(secret_password_lookup_sync(account_schema(), nullptr, error.out(), kServerAttribute,
                                                      server.c_str(), kUserAttribute, user.c_str(), nullptr));
  return password_of(std::move(password), error);
}

Status LibsecretStore::remove_password(const Account& account) {
  const std::string server(account.server);
  const std::string user(account.user);
  GErrorSlot error;
  // The boolean result is dropped on purpose; removed() decides from the error slot alone, so a
  // missing entry counts as success.
  secret_password_clear_sync(account_schema(), nullptr, error.out(), kServerAttribute, server.c_str(), kUserAttribute,
                             user.c_str(), nullptr);
  return removed(error);
}

Result<std::optional<std::string>> LibsecretStore::read_shared_password() {
  GErrorSlot error;
  SecretPassword password(
      secret_password_lookup_sync(shared_schema(), nullptr, error.out(), kEntryAttribute, kEntryName, nullptr));
  return password_of(std::move(password), error);
}

Status LibsecretStore::remove_shared_password() {
  GErrorSlot error;
  secret_password_clear_sync(shared_schema(), nullptr, error.out(), kEntryAttribute, kEntryName, nullptr);
  return removed(error);
}

SecretStore& session_secret_store() {
  // The store has no data members, so callers can share this one instance, which is built on first
  // use.
  static LibsecretStore store;
  return store;
}

}  // namespace dusklane::secret
