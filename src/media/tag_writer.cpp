#include "media/tag_writer.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "media/audio_file.hpp"
#include "media/source_tags.hpp"
#include "platform/text.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::media {
namespace {

// One mutex per file being written, shared by every writer in the process.
class FileWriteLocks {
 public:
  std::shared_ptr<std::mutex> lock_for(const std::string& path) {
    std::lock_guard guard(mutex_);
    std::shared_ptr<std::mutex>& slot = locks_[path];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
  }
  void release(const std::string& path, std::shared_ptr<std::mutex>& held) {
    std::lock_guard guard(mutex_);
    auto it = locks_.find(path);
    held.reset();
    if (it != locks_.end() && it->second.use_count() == 1) locks_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks_;
};

FileWriteLocks& write_locks() {
  static FileWriteLocks locks;
  return locks;
}

// Holds the process-wide write lock of one file for its lifetime.
class FileWriteGuard {
 public:
  explicit FileWriteGuard(std::string path)
      : path_(std::move(path)), mutex_(write_locks().lock_for(path_)), lock_(*mutex_) {}
  ~FileWriteGuard() {
    lock_.unlock();
    write_locks().release(path_, mutex_);
  }
  FileWriteGuard(const FileWriteGuard&) = delete;
  FileWriteGuard& operator=(const FileWriteGuard&) = delete;

 private:
  std::string path_;
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

// Copies `size` bytes between two descriptors at their current offsets, in
// the kernel where the file system allows it.
bool copy_contents(int from, int to, std::uint64_t size) {
  while (size > 0) {
    ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL)) break;
    if (copied < 0) return false;
    if (copied == 0) {
      errno = EIO;  // the file shrank under us
      return false;
    }
    size -= static_cast<std::uint64_t>(copied);
  }
  char buffer[64 * 1024];
  while (size > 0) {
    ssize_t got = ::read(from, buffer, std::min<std::uint64_t>(size, sizeof buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    for (ssize_t written = 0; written < got;) {
      ssize_t put = ::write(to, buffer + written, static_cast<std::size_t>(got - written));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      written += put;
    }
    size -= static_cast<std::uint64_t>(got);
  }
  return true;
}

// Our temporary copies: ".dusklane-write-XXXXXX.<extension>". Hidden, so a
// scan never lists them; marked, so that a copy left by a write that was
// killed can be told from the user's own files and removed; and with the
// extension, which decides how the copy is read.
constexpr std::string_view kCopyPrefix = ".dusklane-write-";
constexpr std::size_t kCopyRandomLength = 6;  // mkstemps's "XXXXXX"

// A copy of an audio file next to it, locked (flock) for as long as it is
// ours, so that a scan never takes a live copy for a leftover; removed
// unless committed.
class SiblingTempFile {
 public:
  static Result<SiblingTempFile> create_copy_of(const std::string& target, const struct stat& target_info) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string extension(path_extension(target).value_or(""));
    std::string pattern = folder + "/" + std::string(kCopyPrefix) + std::string(kCopyRandomLength, 'X') + "." +
                          extension;
    UniqueFd fd(::mkostemps(pattern.data(), static_cast<int>(extension.size() + 1), O_CLOEXEC));
    if (!fd) return fail(Error::os(errno, "Unable to create a temporary file beside " + text::from_utf8_lossy(target)));
    SiblingTempFile temp(pattern, std::move(fd));
    if (::flock(temp.fd_.get(), LOCK_EX) != 0) {
      return fail(Error::os(errno, "Unable to lock a temporary file beside " + text::from_utf8_lossy(target)));
    }
    UniqueFd source(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return fail(Error::os(errno, "Unable to open audio file " + text::from_utf8_lossy(target)));
    if (!copy_contents(source.get(), temp.fd_.get(), static_cast<std::uint64_t>(target_info.st_size))) {
      return fail(Error::os(errno, "Unable to copy audio file " + text::from_utf8_lossy(target)));
    }
    ::fchmod(temp.fd_.get(), target_info.st_mode & 07777);
    if (::fchown(temp.fd_.get(), target_info.st_uid, target_info.st_gid) != 0) {
      // Not permitted for other users' files; the copy then belongs to us.
    }
    return temp;
  }

  SiblingTempFile(SiblingTempFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
  SiblingTempFile& operator=(SiblingTempFile&&) = delete;
  ~SiblingTempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }

  // Flushes the copy to disk and renames it over `target`. The tag library
  // edits the copy in place, so the descriptor held since its creation
  // still names it.
  Status commit_over(const std::string& target) {
    if (::fsync(fd_.get()) != 0) return fail(Error::os(errno, "Unable to flush " + text::from_utf8_lossy(target)));
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return fail(Error::os(errno, "Unable to replace " + text::from_utf8_lossy(target)));
    }
    path_.clear();
    fd_.reset();
    return {};
  }

 private:
  SiblingTempFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::string path_;
  UniqueFd fd_;
};

Result<std::string> resolved_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer))
    return fail(Error::os(errno, "Unable to open audio file " + text::from_utf8_lossy(path)));
  return std::string(buffer);
}

using TagEdit = std::function<void(TagAccess&)>;

// The audio of the edited copy must read exactly as long as the original.
Status check_same_audio(const AudioProperties& before, const std::string& edited, const std::string& target) {
  Result<AudioFile> reread = AudioFile::open(edited, AudioFile::Access::read_only);
  if (!reread || reread->properties().duration_seconds != before.duration_seconds ||
      reread->properties().sample_rate != before.sample_rate) {
    return fail("Tag write was abandoned because it would damage " + text::from_utf8_lossy(target));
  }
  return {};
}

Result<FileTrack> write_tags(const std::string& path, const TagEdit& edit) {
  const std::string target = TRY(resolved_path(path));
  FileWriteGuard guard(target);

  const AudioFile original = TRY(AudioFile::open(path, AudioFile::Access::read_only));
  if (::access(path.c_str(), W_OK) != 0) {
    return fail(Error::os(errno, "Audio file is not writable: " + text::from_utf8_lossy(path)));
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0)
    return fail(Error::os(errno, "Unable to open audio file " + text::from_utf8_lossy(path)));
  SiblingTempFile temp = TRY(SiblingTempFile::create_copy_of(target, info));
  {
    AudioFile copy = TRY(AudioFile::open(temp.path(), AudioFile::Access::read_write));
    std::unique_ptr<TagAccess> tag = copy.editable_tag();
    edit(*tag);
    TRY(copy.save());
  }
  TRY(check_same_audio(original.properties(), temp.path(), path));
  TRY(temp.commit_over(target));
  return read_track(path);
}

}  // namespace

bool is_write_copy_name(std::string_view name) {
  if (!name.starts_with(kCopyPrefix)) return false;
  name.remove_prefix(kCopyPrefix.size());
  if (name.size() < kCopyRandomLength + 2 || name[kCopyRandomLength] != '.') return false;
  for (char c : name.substr(0, kCopyRandomLength)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return file_kind_for_extension(name.substr(kCopyRandomLength + 1)).has_value();
}

bool remove_abandoned_write_copy(int dir_fd, std::string_view name) {
  if (!is_write_copy_name(name)) return false;
  const std::string own_name(name);
  UniqueFd fd(::openat(dir_fd, own_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat held {};
  if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return false;
  // A write in progress holds the lock; one that died left it free.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  struct stat named {};
  if (::fstatat(dir_fd, own_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino) {
    return false;
  }
  return ::unlinkat(dir_fd, own_name.c_str(), 0) == 0;
}

const std::vector<std::string>& source_tag_free_form_keys() {
  static const std::vector<std::string> keys{
      "TAGS",     "Tags",   "tags",   "TAG",    "Tag",          "tag",          "KEYWORDS",       "Keywords",
      "keywords", "SOURCE", "Source", "source", "MEDIA_SOURCE", "media_source", "RELEASE_SOURCE", "release_source"};
  return keys;
}

Result<FileTrack> write_track_tags(const std::string& path, const std::function<void(TagAccess&)>& edit) {
  return write_tags(path, edit);
}

Result<FileTrack> write_track_bpm(const std::string& path, std::optional<std::int64_t> bpm) {
  return write_tags(path, [bpm](TagAccess& tag) {
    tag.remove(ItemKey::bpm);
    tag.remove(ItemKey::integer_bpm);
    if (!bpm || *bpm <= 0) return;
    const std::string value = std::to_string(*bpm);
    if (!tag.insert_text(ItemKey::integer_bpm, {}, value)) tag.insert_text(ItemKey::bpm, {}, value);
  });
}

Result<FileTrack> write_track_genre(const std::string& path, const std::optional<std::string>& genre) {
  const std::string trimmed = genre ? std::string(text::trim(*genre)) : std::string();
  return write_tags(path, [&trimmed](TagAccess& tag) {
    tag.remove(ItemKey::genre);
    if (!trimmed.empty()) tag.insert_text(ItemKey::genre, {}, trimmed);
  });
}

Result<FileTrack> write_track_source_tags(const std::string& path, const std::vector<std::string>& source_tags) {
  const std::vector<std::string> normalized = normalize_source_tags(source_tags);
  return write_tags(path, [&normalized](TagAccess& tag) {
    tag.remove(ItemKey::keywords);
    for (const std::string& key : source_tag_free_form_keys()) tag.remove(ItemKey::free_form, key);
    if (normalized.empty()) return;
    std::string joined;
    for (const std::string& value : normalized) {
      if (!joined.empty()) joined += "; ";
      joined += value;
    }
    tag.insert_text(ItemKey::free_form, "TAGS", joined);
  });
}

}  // namespace dusklane::media
