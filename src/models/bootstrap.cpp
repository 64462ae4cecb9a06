/*
 * Describes the bootstrap records to the JSON layer as tuples that pair a key with a member
 * pointer, then instantiates the codecs the header declares extern. The traits must stand above
 * those instantiations.
 */
#include "models/bootstrap.hpp"

#include "json/record.hpp"

namespace dusklane {

// Also the member initializer of BootstrapPayload, so a fresh payload and the JSON default share
// one list.
std::vector<std::string> default_source_tag_options() {
  return {"vinyl-rip", "cd-rip", "digital-purchase", "live", "explicit"};
}

}  // namespace dusklane

namespace dusklane::json {

template <>
struct RecordTraits<LibraryChangeState> {
  static constexpr std::string_view name = "LibraryChangeState";
  static constexpr auto members = std::tuple{
      required("version", &LibraryChangeState::version),
      required("changedAt", &LibraryChangeState::changed_at),
      optional("changeSource", &LibraryChangeState::change_source),
      optional("changeSummary", &LibraryChangeState::change_summary),
  };
};

template <>
struct RecordTraits<BootstrapPayload> {
  static constexpr std::string_view name = "BootstrapPayload";
  // The outer keys are snake_case while the nested change marker uses camelCase; only the tag
  // options have a second spelling. The helper, not the C++ type, selects the handling:
  // library_change is a std::optional listed through with_default, startup_notice one listed
  // through optional.
  static constexpr auto members = std::tuple{
      required("settings", &BootstrapPayload::settings),
      required("library", &BootstrapPayload::library),
      with_default("source_tag_options", &BootstrapPayload::source_tag_options, &default_source_tag_options)
          .or_key("sourceTagOptions"),
      required("playlists", &BootstrapPayload::playlists),
      required("playback_session", &BootstrapPayload::playback_session),
      with_default("library_change", &BootstrapPayload::library_change),
  };
};

template <>
struct RecordTraits<AppBootstrapState> {
  static constexpr std::string_view name = "AppBootstrapState";
  static constexpr auto members = std::tuple{
      required("bootstrap", &AppBootstrapState::bootstrap),
      optional("startup_notice", &AppBootstrapState::startup_notice),
      required("offline_mode", &AppBootstrapState::offline_mode),
  };
};

// Each line pairs with an extern declaration in the header.
template struct RecordCodec<LibraryChangeState>;
template struct RecordCodec<BootstrapPayload>;
template struct RecordCodec<AppBootstrapState>;

}  // namespace dusklane::json
