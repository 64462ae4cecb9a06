#include "shell/answer_store.hpp"

#include "json/wide_escapes.hpp"

namespace dusklane::shell {

std::string AnswerStore::put(std::string_view json) {
  std::string kept;
  kept.reserve(json.size());
  json::append_wide_escaped(kept, json);
  kept.shrink_to_fit();  // it waits for the page, sometimes in vain
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  std::erase_if(kept_, [now](const auto& entry) { return entry.second.expires < now; });
  std::string path = std::string(kPathPrefix) + std::to_string(next_++);
  kept_.emplace(path, Kept{now + kLifetime, std::move(kept)});
  return path;
}

std::optional<std::string> AnswerStore::take(std::string_view path) {
  std::lock_guard lock(mutex_);
  const auto found = kept_.find(path);
  if (found == kept_.end()) return std::nullopt;
  std::string bytes = std::move(found->second.json);
  kept_.erase(found);
  return bytes;
}

}  // namespace dusklane::shell
