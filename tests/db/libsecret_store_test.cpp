// Runs against a real Secret Service (gnome-keyring in a private D-Bus
// session); see run_with_keyring.sh.

#include "platform/secret/libsecret_store.hpp"

#include <gtest/gtest.h>

#include "db/schema.hpp"
#include "db/settings.hpp"
#include "store_fixture.hpp"

namespace dusklane::secret {
namespace {

TEST(LibsecretStore, StoresReplacesReadsAndRemovesThePassword) {
  LibsecretStore store;
  ASSERT_TRUE(store.remove_password()) << "removing a missing entry succeeds";

  auto missing = store.read_password();
  ASSERT_TRUE(missing) << missing.error().full_text();
  EXPECT_EQ(*missing, std::nullopt);

  ASSERT_TRUE(store.store_password("first secret"));
  ASSERT_TRUE(store.store_password("  second secret  "));
  auto read = store.read_password();
  ASSERT_TRUE(read) << read.error().full_text();
  EXPECT_EQ(*read, "  second secret  ") << "replaced, and kept untrimmed";

  // A second instance (as after a restart) sees the same entry.
  auto again = LibsecretStore().read_password();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "  second secret  ");

  ASSERT_TRUE(store.remove_password());
  auto removed = store.read_password();
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, std::nullopt);
}

// An older database's clear-text password ends up in the keyring, and the
// settings read it from there.
class KeyringStoreTest : public db::testing::StoreTest {};

TEST_F(KeyringStoreTest, OldClearTextPasswordMovesIntoTheKeyring) {
  ASSERT_TRUE(db::init_database(db()));
  sql("INSERT INTO settings (key, value) VALUES ('tessan_backend_password', 'from old file')");
  ASSERT_TRUE(db::init_database(db()));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings WHERE key = 'tessan_backend_password'"), 0);
  EXPECT_EQ(LibsecretStore().read_password().value(), "from old file");
  EXPECT_EQ(db::load_settings(db())->tessan_backend_password, "from old file");
  ASSERT_TRUE(session_secret_store().remove_password());
}

}  // namespace
}  // namespace dusklane::secret
