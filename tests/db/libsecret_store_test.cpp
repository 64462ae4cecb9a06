// Runs against a real Secret Service (gnome-keyring in a private D-Bus
// session); see run_with_keyring.sh.

#include "platform/secret/libsecret_store.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "db/schema.hpp"
#include "db/settings.hpp"
#include "store_fixture.hpp"

namespace dusklane::secret {
namespace {

// Reads through a new LibsecretStore, so the answer does not depend on the object that wrote the
// password. A missing entry is a success that holds nullopt; a failed read also returns nullopt
// here, but fails the test first.
std::optional<std::string> read(const Account& account) {
  auto password = LibsecretStore().read_password(account);
  EXPECT_TRUE(password) << password.error().full_text();
  return password.value_or(std::nullopt);
}

// The one entry earlier versions kept, written the way they wrote it.
void store_shared_entry(const char* password) {
  static const SecretSchema schema = {
      "app.dusklane.AudioLibrary.ServerPassword",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  // The attribute list has to end with a null pointer. No error object is asked for, so a failure
  // shows only as a false result.
  ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "old entry", password, nullptr, nullptr,
                                         "entry", "tessan_backend_password", nullptr));
}

TEST(LibsecretStore, StoresReplacesReadsAndRemovesThePassword) {
  LibsecretStore store;
  const Account account{"https://music.example", "me"};
  ASSERT_TRUE(store.remove_password(account)) << "removing a missing entry succeeds";
  EXPECT_EQ(read(account), std::nullopt);

  ASSERT_TRUE(store.store_password(account, "first secret"));
  // Same account as the line before, so this must overwrite the entry and not add a second one.
  ASSERT_TRUE(store.store_password(account, "  second secret  "));
  EXPECT_EQ(read(account), "  second secret  ") << "replaced, and kept untrimmed";

  ASSERT_TRUE(store.remove_password(account));
  EXPECT_EQ(read(account), std::nullopt);
}

TEST(LibsecretStore, EachServerAndUserFindsOnlyTheirOwnEntry) {
  LibsecretStore store;
  // The second and third accounts each differ from the first in one part only, the user or the
  // server, and the last has an empty user, which must still be an entry of its own.
  const Account accounts[] = {{"https://a.example", "ann"},
                              {"https://a.example", "bob"},
                              {"https://b.example", "ann"},
                              {"https://a.example", ""}};
  for (const Account& account : accounts) {
    // Each password spells out its own server and user, so an entry found for the wrong account
    // shows in the comparison.
    ASSERT_TRUE(store.store_password(account, std::string(account.server) + "/" + std::string(account.user)));
  }
  store_shared_entry("shared");
  for (const Account& account : accounts) {
    EXPECT_EQ(read(account), std::string(account.server) + "/" + std::string(account.user));
  }
  // The user ann has entries on two other servers and the shared entry exists, yet none of them
  // may answer for this server.
  EXPECT_EQ(read({"https://c.example", "ann"}), std::nullopt);
  EXPECT_EQ(store.read_shared_password().value(), "shared");

  // Removing one entry, or the shared one, leaves every other.
  ASSERT_TRUE(store.remove_password(accounts[0]));
  ASSERT_TRUE(store.remove_shared_password());
  EXPECT_EQ(read(accounts[0]), std::nullopt);
  EXPECT_EQ(store.read_shared_password().value(), std::nullopt);
  for (const Account& account : {accounts[1], accounts[2], accounts[3]}) {
    EXPECT_TRUE(read(account)) << account.server << " " << account.user;
    // Entries stay in the keyring after the test's objects are gone, so the remaining ones are
    // taken out here.
    ASSERT_TRUE(store.remove_password(account));
  }
}

// The store's passwords through the real keyring.
class KeyringStoreTest : public db::testing::StoreTest {
 protected:
  // Clears every backend setting first, a clear-text password row included, so that only the new
  // address and user name are left.
  void save_server(const char* url, const char* user) {
    sql("DELETE FROM settings WHERE key LIKE 'tessan_backend_%'");
    auto connection = db::Connection::open(db());
    ASSERT_TRUE(connection->execute(
        "INSERT INTO settings (key, value) VALUES ('tessan_backend_url', ?1), ('tessan_backend_username', ?2)", url,
        user));
  }
  // No secret store is passed, so the settings are loaded with the default one.
  std::optional<std::string> settings_password() { return db::load_settings(db())->tessan_backend_password; }
};

TEST_F(KeyringStoreTest, OldClearTextPasswordMovesIntoTheSavedServersEntry) {
  // The first call creates the tables that the next lines write to; the second one finds the
  // clear-text password and moves it.
  ASSERT_TRUE(db::init_database(db()));
  save_server("https://music.example", "me");
  sql("INSERT INTO settings (key, value) VALUES ('tessan_backend_password', 'from old file')");
  ASSERT_TRUE(db::init_database(db()));
  // The row must be gone as well, so the password is moved and not copied.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings WHERE key = 'tessan_backend_password'"), 0);
  EXPECT_EQ(read({"https://music.example", "me"}), "from old file");
  EXPECT_EQ(settings_password(), "from old file");
  // The next test uses the same account and expects to find no password for it, so the entry must
  // not outlive this test.
  ASSERT_TRUE(session_secret_store().remove_password({"https://music.example", "me"}));
}

TEST_F(KeyringStoreTest, TheSharedEntryGoesOnlyToTheFolderThatHadItsServer) {
  store_shared_entry("shared pw");

  // A new data folder gets none, with or without a server saved later.
  ASSERT_TRUE(db::init_database(db()));
  EXPECT_EQ(settings_password(), std::nullopt);
  save_server("https://music.example", "me");
  ASSERT_TRUE(db::init_database(db()));
  EXPECT_EQ(settings_password(), std::nullopt);
  EXPECT_EQ(LibsecretStore().read_shared_password().value(), "shared pw");

  // A folder of the earlier schema with that server saved takes it over.
  sql("PRAGMA user_version = 1");
  ASSERT_TRUE(db::init_database(db()));
  EXPECT_EQ(settings_password(), "shared pw");
  // Taking over empties the shared entry, so no other folder can claim it afterwards.
  EXPECT_EQ(LibsecretStore().read_shared_password().value(), std::nullopt);
  // Same user but another server: the password stays bound to the server it was taken over for.
  save_server("https://other.example", "me");
  EXPECT_EQ(settings_password(), std::nullopt);
  ASSERT_TRUE(session_secret_store().remove_password({"https://music.example", "me"}));
}

}  // namespace
}  // namespace dusklane::secret
