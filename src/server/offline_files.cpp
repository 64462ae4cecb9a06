#include "server/offline_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/encoding.hpp"

namespace dusklane::server {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPartSuffix = ".part";
// Room for the extension and the temporary suffix within NAME_MAX (255).
constexpr std::size_t kLongestStem = 200;
constexpr std::size_t kKeptStart = 160;
constexpr std::uint64_t kWritebackStep = std::uint64_t{4} << 20;

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string hex64(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return text;
}

Status fsync_folder(const fs::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::fsync(dir.get()) != 0) return fail(Error::os(errno, "sync " + folder.string()));
  return {};
}

}  // namespace

Result<fs::path> offline_folder(const fs::path& db_path) {
  const fs::path parent = db_path.parent_path();
  if (parent.empty()) return fail("Unable to determine offline cache directory");
  return parent / kOfflineFolderName;
}

std::string offline_file_stem(std::string_view id) {
  std::string stem = encoding::percent_encode(id, encoding::kUnreservedOnly);
  if (stem.size() <= kLongestStem) return stem;
  std::size_t keep = kKeptStart;
  // Never end inside a "%XX" triple.
  if (stem[keep - 1] == '%') keep -= 1;
  else if (stem[keep - 2] == '%') keep -= 2;
  stem.resize(keep);
  return stem + "%h" + hex64(fnv1a(id));
}

std::string offline_account_prefix(const BackendAccount& account) {
  std::string key = account.server;
  key += '\0';
  key += account.user;
  return hex64(fnv1a(key)) + "-";
}

bool is_offline_copy_file(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular && !error;
}

bool lies_in_offline_folder(const fs::path& folder, const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  const fs::path name = normal.filename();
  if (name.empty() || name == "." || name == "..") return false;
  return normal.parent_path() == folder.lexically_normal();
}

bool is_offline_copy(const fs::path& folder, const fs::path& path) {
  return lies_in_offline_folder(folder, path) && is_offline_copy_file(path);
}

bool remove_offline_file(const fs::path& folder, const fs::path& path) {
  if (!lies_in_offline_folder(folder, path)) return true;  // not ours: the row may go, the file stays
  if (::unlink(path.c_str()) == 0) return true;
  return errno == ENOENT || errno == ENOTDIR;
}

void sweep_abandoned_partial_files(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (!path.filename().string().ends_with(kPartSuffix) || !is_offline_copy_file(path)) continue;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // A download that still runs holds its lock; the lock of a killed one went with it.
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) (void)::unlink(path.c_str());
  }
}

Result<PartialFile> PartialFile::create(const fs::path& final_path) {
  // A sweep can take a new file's lock before its maker does and delete it:
  // the maker then sees no links left and makes another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string pattern = final_path.string() + ".XXXXXX" + std::string(kPartSuffix);
    UniqueFd fd(::mkostemps(pattern.data(), static_cast<int>(kPartSuffix.size()), O_CLOEXEC));
    if (!fd) return fail(Error::os(errno, "Unable to create offline track temp file at " + pattern));
    struct stat status {};
    if (::flock(fd.get(), LOCK_EX) != 0 || ::fstat(fd.get(), &status) != 0) {
      const int cause = errno;
      (void)::unlink(pattern.c_str());
      return fail(Error::os(cause, "Unable to create offline track temp file at " + pattern));
    }
    if (status.st_nlink > 0) return PartialFile(std::move(fd), std::move(pattern));
  }
  return fail("Unable to create offline track temp file in " + final_path.parent_path().string());
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::move(other.path_)),
      written_(other.written_),
      flushed_(other.flushed_),
      committed_(std::exchange(other.committed_, true)) {}

PartialFile::~PartialFile() {
  if (!committed_) (void)::unlink(path_.c_str());
}

Status PartialFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int cause = n < 0 ? errno : ENOSPC;
      return fail(Error::from_errno(cause, "Unable to write offline track data to " + path_.string()));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
  // Starts writing back what has come so far while the rest arrives, so the
  // sync at the end finds little left to do. Only a hint: failures show at
  // that sync.
  if (written_ - flushed_ >= kWritebackStep) {
    (void)::sync_file_range(fd_.get(), static_cast<off64_t>(flushed_), static_cast<off64_t>(written_ - flushed_),
                            SYNC_FILE_RANGE_WRITE);
    flushed_ = written_;
  }
  return {};
}

Status PartialFile::commit(const fs::path& final_path) {
  const std::string failure = "Unable to finalize offline track at " + final_path.string();
  if (::fsync(fd_.get()) != 0) return fail(Error::from_errno(errno, failure));
  if (::rename(path_.c_str(), final_path.c_str()) != 0) return fail(Error::from_errno(errno, failure));
  committed_ = true;
  fd_.reset();  // drops the lock with the descriptor
  // The copy is complete and in place; a folder that cannot be synced only
  // risks the rename itself on a power cut.
  (void)fsync_folder(final_path.parent_path());
  return {};
}

}  // namespace dusklane::server
