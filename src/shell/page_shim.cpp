/*
 * Supplies the bridge script and the event delivery code.
 */
#include "shell/page_shim.hpp"

namespace dusklane::shell {

std::optional<std::string> page_bridge_source(const EmbeddedFiles& files) {
  const EmbeddedFile* file = files.find(kPageBridgePath);
  if (!file) return std::nullopt;
  auto source = unpack(*file);
  // A damaged file gives none, just like a missing one.
  if (!source) return std::nullopt;
  return std::move(*source);
}

std::string_view page_event_delivery_body() {
  // The test skips pages where the bridge object is not set.
  return "if (window.__DUSKLANE__) window.__DUSKLANE__.__deliver(event, payload);";
}

}  // namespace dusklane::shell
