/*
 * Fills in the program's fixed description around the embedded files the caller supplies.
 */
#include "app/app_context.hpp"

#include "app/version.hpp"
#include "app/window_icon.hpp"

namespace dusklane {

AppContext build_app_context(shell::EmbeddedFiles files) {
  AppContext context;
  context.product_name = "Dusklane Audio Library";
  context.version = kAppVersion;
  context.description = "Local-first music player";
  context.identifier = std::string(kAppIdentifier);
  // Values follow the member order of WindowDefinition: label, title, width, height, page.
  context.window = {"main", "Dusklane Audio Library", 1440, 960, "index.html"};
  context.window_icon = window_icon();
  context.files = files;
  return context;
}

}  // namespace dusklane
