/*
 * Keeps compressed answers in a map under numbered one-time paths, with one mutex guarding both
 * the map and the counter.
 */
#include "shell/answer_store.hpp"

#include "shell/answer_gzip.hpp"

namespace dusklane::shell {

std::optional<std::string> AnswerStore::put(std::string_view json) {
  // Compressed before the lock is taken, so a large answer does not hold up other callers.
  auto compressed = gzip_answer(json);
  if (!compressed) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // No timer clears old entries; each successful compression sweeps them here.
  std::erase_if(kept_, [now](const auto& entry) { return entry.second.expires < now; });
  std::string path = std::string(kPathPrefix) + std::to_string(next_++);
  kept_.emplace(path, Kept{now + kLifetime, std::move(*compressed)});
  return path;
}

std::optional<std::string> AnswerStore::take(std::string_view path) {
  std::lock_guard lock(mutex_);
  const auto found = kept_.find(path);
  if (found == kept_.end()) return std::nullopt;
  std::string bytes = std::move(found->second.gzip);
  kept_.erase(found);
  return bytes;
}

}  // namespace dusklane::shell
