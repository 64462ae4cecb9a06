#pragma once

// A store in a temporary app data folder, the fake metadata services and the
// services value the information commands are handed, whose catalogue is
// chosen from the saved settings as the application chooses it.

#include <gtest/gtest.h>

#include <filesystem>

#include "audio_fixtures.hpp"
#include "catalog_choice.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "fakes/services/fake_metadata_services.hpp"
#include "info/info_services.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace dusklane::info::testing {

class InfoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::init_database(db_path(), secrets_)); }

  std::filesystem::path db_path() const { return app_.path() / "library.sqlite"; }
  const InfoServices& services() const { return services_; }

  // Server mode at `url` (a port nothing listens on unless given), with a
  // login when given.
  void use_server(std::optional<std::string> url = "http://127.0.0.1:9", std::optional<std::string> username = {},
                  std::optional<std::string> password = {}) {
    AppSettings settings = MUST(db::load_settings(db_path(), secrets_));
    settings.library_source = LibrarySource::tessan_backend;
    settings.tessan_backend_url = std::move(url);
    if (username) settings.tessan_backend_username = std::move(*username);
    if (password) settings.tessan_backend_password = std::move(*password);
    ASSERT_TRUE(db::save_settings(db_path(), settings, secrets_));
  }

  std::size_t musicbrainz_requests() const { return fakes_.musicbrainz.requests().size(); }
  std::size_t all_requests() const {
    return fakes_.musicbrainz.requests().size() + fakes_.wikipedia.requests().size() +
           fakes_.wikidata.requests().size();
  }

  library::testing::TempDir app_;
  secret::MemorySecretStore secrets_;
  fakes::FakeMetadataServices fakes_;
  ServiceEndpoints endpoints_ = fakes_.endpoints();
  InfoServices services_{endpoints_, catalog_choice(db_path(), secrets_)};
};

}  // namespace dusklane::info::testing
