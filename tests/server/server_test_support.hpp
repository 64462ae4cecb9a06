#pragma once

// A temporary store and server-mode settings for tests that talk to the
// fake library server.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "db/backend_cache.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "models/settings.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace dusklane::server::testing {

inline AppSettings settings_for(const fakes::FakeLibraryServer& server) {
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = server.origin();
  settings.tessan_backend_username = server.options().username;
  settings.tessan_backend_password = server.options().password;
  return settings;
}

// A database in a folder of its own, removed with the fixture.
class TempStore {
 public:
  TempStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dusklane-server-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    EXPECT_TRUE(db::init_database(db_path(), secrets));
  }
  ~TempStore() {
    db::wait_for_backend_bootstrap_cache_writes();  // an edit's cached copy may still be on its way
    std::filesystem::remove_all(dir_);
  }
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path db_path() const { return dir_ / "library.sqlite"; }
  void save(const AppSettings& settings) { EXPECT_TRUE(db::save_settings(db_path(), settings, secrets)); }

  secret::MemorySecretStore secrets;

 private:
  std::filesystem::path dir_;
};

}  // namespace dusklane::server::testing
