/*
 * Reports the program's version with those of its analysis algorithms, and passes web addresses to
 * the desktop by starting xdg-open as a child process.
 */
#include "app/runtime_commands.hpp"

#include "platform/process.hpp"
#include "platform/text.hpp"

namespace dusklane {

RuntimeInfo get_runtime_info(const AppHandle& app) {
  return {app.version(), kLoudnessAnalysisVersion, kBpmAnalysisVersion};
}

TextResult<void> open_external_url(const std::string& url) {
  const auto trimmed = text::trim(url);
  if (!trimmed.starts_with("https://") && !trimmed.starts_with("http://")) {
    return std::unexpected("Only http:// and https:// URLs can be opened");
  }
  process::Command opener;
  opener.argv = {"xdg-open", std::string(trimmed)};  // an argument, never shell text
  opener.stdin_mode = process::Stdio::inherit;
  opener.stdout_mode = process::Stdio::inherit;
  opener.stderr_mode = process::Stdio::inherit;
  auto child = process::Child::spawn(std::move(opener));
  if (!child) {
    const auto& error = child.error();
    const std::string reason = error.cause() == ErrorCause::os ? error.os_error().message() : error_text(error);
    return std::unexpected("Failed to open external URL: " + reason);
  }
  // Success means only that the opener started; its exit status is not read.
  child->detach();
  return {};
}

}  // namespace dusklane
