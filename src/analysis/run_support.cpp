/*
 * Helpers for sizing the worker pool, shortening paths to names and telling whether a stored
 * result still fits its file. Size, modification time and analysis version must all match, so a
 * change in one of them makes the result stale.
 */
#include "analysis/run_support.hpp"

#include <sys/stat.h>

#include <thread>

namespace dusklane::analysis {

std::size_t RunOptions::default_max_workers() {
  // The core count may be reported as 0 when unknown; the clamp turns that into one worker.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, 8);
}

std::size_t worker_count(std::size_t candidates, std::size_t max_workers) {
  // A limit of 0 counts as 1, and so does an empty candidate list; 3 candidates under a limit of 8
  // give 3.
  return std::max<std::size_t>(1, std::min(candidates, std::max<std::size_t>(max_workers, 1)));
}

std::string plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

std::string display_name(std::string_view path) {
  std::string_view rest = path;
  while (rest.ends_with('/')) rest.remove_suffix(1);
  const std::size_t slash = rest.rfind('/');
  std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::string(path);
  return std::string(name);
}

std::optional<FileFacts> read_file_facts(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  FileFacts facts;
  facts.size = static_cast<std::int64_t>(info.st_size);
  facts.modified_at = info.st_mtim.tv_sec > 0 ? static_cast<std::int64_t>(info.st_mtim.tv_sec) : 0;
  facts.regular = S_ISREG(info.st_mode);
  return facts;
}

bool is_fresh(const db::TrackAnalysisCandidate& candidate, const FileFacts& facts, std::int64_t version) {
  return candidate.file_size == facts.size && candidate.file_modified_at == facts.modified_at &&
         candidate.analysis_version == version;
}

}  // namespace dusklane::analysis
