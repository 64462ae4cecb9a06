#pragma once

// The files of offline copies: the one folder they live in, the names they
// get from server ids, and the only ways a copy is written or deleted. A
// copy is written to a temporary file of its own, synced and renamed over
// the old one, so an interrupted download never costs the copy before it.
// Nothing outside the folder is ever deleted, and only regular files count
// as copies.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "models/settings.hpp"
#include "platform/error.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::server {

inline constexpr std::string_view kOfflineFolderName = "offline-cache";

// "offline-cache" beside the database file; fails with "Unable to determine
// offline cache directory" when the path has no parent.
Result<std::filesystem::path> offline_folder(const std::filesystem::path& db_path);

// The file name (without extension) of a server id: the id percent-encoded
// as one path segment, so no id names anything outside the folder. An
// encoded id too long for a file name keeps its start and ends in "%h" and
// a hash of the whole id ("%h" is never produced by the encoding itself).
std::string offline_file_stem(std::string_view id);

// A regular file (a symbolic link, a directory or a device never counts).
bool is_offline_copy_file(const std::filesystem::path& path);

// What the file names of one server's and user's copies start with, so
// that copies of the same id from two servers never share a file: 16
// hexadecimal digits of a hash of the two, and "-".
std::string offline_account_prefix(const BackendAccount& account);

// Whether `path` names an entry directly inside `folder` (by its text; no
// ".." or "." as the name).
bool lies_in_offline_folder(const std::filesystem::path& folder, const std::filesystem::path& path);

// A copy of ours: a regular file directly inside the folder.
bool is_offline_copy(const std::filesystem::path& folder, const std::filesystem::path& path);

// Deletes the file of a copy when it lies in the folder; true when no copy
// is left at `path` afterwards (removed, already gone, or not ours to
// delete). A directory is never removed.
bool remove_offline_file(const std::filesystem::path& folder, const std::filesystem::path& path);

// Deletes the temporary files of downloads that ended without finishing
// (a crash, a kill): those that no running download holds.
void sweep_abandoned_partial_files(const std::filesystem::path& folder);

// The temporary file of one download: unique in the folder, locked while
// open so that a sweep leaves it alone, deleted unless committed.
class PartialFile {
 public:
  // "<final name>.XXXXXX.part" in the folder of `final_path`.
  static Result<PartialFile> create(const std::filesystem::path& final_path);
  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  ~PartialFile();

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return written_; }

  // Writes all of `bytes`; fails with "Unable to write offline track data to {path}".
  Status write(std::string_view bytes);
  // Syncs the data, renames the file over `final_path` and syncs the folder;
  // fails with "Unable to finalize offline track at {final path}".
  Status commit(const std::filesystem::path& final_path);

 private:
  PartialFile(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::filesystem::path path_;
  std::uint64_t written_ = 0;
  std::uint64_t flushed_ = 0;  // bytes handed to write-back so far
  bool committed_ = false;
};

}  // namespace dusklane::server
