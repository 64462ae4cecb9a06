/*
 * Changes tags by editing a hidden copy beside the audio file and renaming it over the original.
 * The three public writers each build a small edit and pass it to write_tags, which resolves the
 * path, takes the file's lock, copies, edits, compares the audio and commits. An error before the
 * rename returns with the original still in place, and the temporary file's destructor unlinks the
 * copy. The lock table is shared by the threads of this process and does not hold back other
 * programs.
 */
#include "library/tag_writer.hpp"

#include <fcntl.h>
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

#include "library/audio_file.hpp"
#include "library/source_tags.hpp"
#include "platform/text.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::library {
namespace {

// One mutex per file being written, shared by every writer in the process.
class FileWriteLocks {
 public:
  // The caller's reference is taken while the table is locked, so release sees it in the count.
  // The file's own mutex is not locked here, so waiting for one file does not block the table for
  // others.
  std::shared_ptr<std::mutex> lock_for(const std::string& path) {
    std::lock_guard guard(mutex_);
    std::shared_ptr<std::mutex>& slot = locks_[path];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
  }
  // The entry goes when the table holds the last reference. With two writers on one file the count
  // is 3: the first release leaves 2 and keeps the entry, the second leaves 1 and erases it.
  // Erasing earlier would let a newcomer make a second mutex for the same file.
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
    // Unlocking comes first because release may destroy the mutex, and a mutex must not be
    // destroyed while locked. lock_ then owns nothing, so its own destructor leaves the mutex
    // alone.
    lock_.unlock();
    write_locks().release(path_, mutex_);
  }
  FileWriteGuard(const FileWriteGuard&) = delete;
  FileWriteGuard& operator=(const FileWriteGuard&) = delete;

 private:
  // The order of these members matters: they are initialised as declared, the mutex is looked up
  // by path_, and lock_ needs mutex_.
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
    // These errors mean the kernel copy is not available for this pair of files, so the loop below
    // takes over. Both offsets have moved with what was already copied, and size holds the rest,
    // so it carries on from the same place.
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
    // write may take fewer bytes than asked, so the inner loop repeats until the whole block is
    // out.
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

// A temporary file next to the target; removed unless committed.
class SiblingTempFile {
 public:
  static Result<SiblingTempFile> create_copy_of(const std::string& target, const struct stat& target_info) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A hidden name, so a scan running meanwhile never lists it; the
    // extension is kept because it decides how the file is read.
    std::optional<std::string_view> extension = path_extension(name);
    // The copy sits in the target's folder because rename cannot cross file systems. For
    // "/music/song.flac" the pattern is "/music/.song.flac.XXXXXX.flac" with a suffix length of 5,
    // which tells mkstemps where the six X's end.
    std::string pattern = folder + "/." + name + ".XXXXXX";
    const int suffix = extension ? static_cast<int>(extension->size() + 1) : 0;
    if (extension) pattern += "." + std::string(*extension);
    UniqueFd fd(::mkstemps(pattern.data(), suffix));
    if (!fd) return fail(Error::os(errno, "Unable to create a temporary file beside " + text::from_utf8_lossy(target)));
    // Takes ownership as soon as the file exists, so the error returns below also unlink it.
    SiblingTempFile temp(pattern);
    UniqueFd source(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return fail(Error::os(errno, "Unable to open audio file " + text::from_utf8_lossy(target)));
    if (!copy_contents(source.get(), fd.get(), static_cast<std::uint64_t>(target_info.st_size))) {
      return fail(Error::os(errno, "Unable to copy audio file " + text::from_utf8_lossy(target)));
    }
    ::fchmod(fd.get(), target_info.st_mode & 07777);
    if (::fchown(fd.get(), target_info.st_uid, target_info.st_gid) != 0) {
      // Not permitted for other users' files; the copy then belongs to us.
    }
    return temp;
  }

  // The source is left with an empty path, which the destructor reads as nothing to remove.
  // Otherwise the moved-from object would unlink the file that the new one owns.
  SiblingTempFile(SiblingTempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  SiblingTempFile& operator=(SiblingTempFile&&) = delete;
  ~SiblingTempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }

  // Flushes the copy to disk and renames it over `target`.
  Status commit_over(const std::string& target) {
    // The flush precedes the rename so that the target's name does not come to point at data not
    // yet on disk.
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) return fail(Error::os(errno, "Unable to flush " + text::from_utf8_lossy(target)));
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return fail(Error::os(errno, "Unable to replace " + text::from_utf8_lossy(target)));
    }
    // After the rename the temporary name is gone, and clearing the path keeps the destructor from
    // unlinking it.
    path_.clear();
    return {};
  }

 private:
  explicit SiblingTempFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Resolving links gives two names for one file the same lock key. It also makes the rename replace
// the real file and not the link that leads to it.
Result<std::string> resolved_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return fail(Error::os(errno, "Unable to open audio file " + text::from_utf8_lossy(path)));
  return std::string(buffer);
}

using TagEdit = std::function<void(TagAccess&)>;

// The audio of the edited copy must read exactly as long as the original.
Status check_same_audio(const AudioProperties& before, const std::string& edited, const std::string& target) {
  // A copy that cannot be opened again counts as damaged, just like a changed duration or sample
  // rate.
  Result<AudioFile> reread = AudioFile::open(edited, AudioFile::Access::read_only);
  if (!reread || reread->properties().duration_seconds != before.duration_seconds ||
      reread->properties().sample_rate != before.sample_rate) {
    return fail("Tag write was abandoned because it would damage " + text::from_utf8_lossy(target));
  }
  return {};
}

Result<FileTrack> write_tags(const std::string& path, const TagEdit& edit) {
  Result<std::string> target = resolved_path(path);
  if (!target) return fail(std::move(target.error()));
  FileWriteGuard guard(*target);

  // Opened under the lock, so the properties compared later describe the file as the previous
  // writer in this process left it.
  Result<AudioFile> original = AudioFile::open(path, AudioFile::Access::read_only);
  if (!original) return fail(std::move(original.error()));
  // Renaming needs write permission on the folder, not on the file, so without this test a
  // read-only file could be replaced.
  if (::access(path.c_str(), W_OK) != 0) {
    return fail(Error::os(errno, "Audio file is not writable: " + text::from_utf8_lossy(path)));
  }
  struct stat info {};
  if (::stat(target->c_str(), &info) != 0) return fail(Error::os(errno, "Unable to open audio file " + text::from_utf8_lossy(path)));
  Result<SiblingTempFile> temp = SiblingTempFile::create_copy_of(*target, info);
  if (!temp) return fail(std::move(temp.error()));
  {
    // The inner block ends the life of the tag and the copy's handle before the check reopens the
    // file by path.
    Result<AudioFile> copy = AudioFile::open(temp->path(), AudioFile::Access::read_write);
    if (!copy) return fail(std::move(copy.error()));
    std::unique_ptr<TagAccess> tag = copy->editable_tag();
    edit(*tag);
    if (Status saved = copy->save(); !saved) return fail(std::move(saved.error()));
  }
  if (Status same = check_same_audio(original->properties(), temp->path(), path); !same) return fail(std::move(same.error()));
  if (Status committed = temp->commit_over(*target); !committed) return fail(std::move(committed.error()));
  // The guard is still held while the result is read, so no other writer in this process can
  // change the file in between.
  return read_track(path);
}

}  // namespace

// The list is built once and lives until the program ends, so the reference stays valid. It
// includes "TAGS", the key the source tag writer inserts, so a later write removes what an earlier
// one left.
const std::vector<std::string>& source_tag_free_form_keys() {
  static const std::vector<std::string> keys{
      "TAGS",   "Tags",   "tags",   "TAG",          "Tag",          "tag",
      "KEYWORDS", "Keywords", "keywords", "SOURCE", "Source", "source",
      "MEDIA_SOURCE", "media_source", "RELEASE_SOURCE", "release_source"};
  return keys;
}

// Both tempo items are removed before one is written, so no old value stays beside the new one. An
// absent, zero or negative bpm just clears them. 128 goes in as "128" under the integer item, or
// under the general one if that insert returns false.
Result<FileTrack> write_track_bpm(const std::string& path, std::optional<std::int64_t> bpm) {
  return write_tags(path, [bpm](TagAccess& tag) {
    tag.remove(ItemKey::bpm);
    tag.remove(ItemKey::integer_bpm);
    if (!bpm || *bpm <= 0) return;
    const std::string value = std::to_string(*bpm);
    if (!tag.insert_text(ItemKey::integer_bpm, {}, value)) tag.insert_text(ItemKey::bpm, {}, value);
  });
}

// A genre that is absent, empty or blank removes the item, and " House " is stored as "House". The
// lambda may refer to the local string because write_tags runs it before returning.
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
    // The old free-form keys are removed even when the new list is empty, so an empty list clears
    // the source tags. Otherwise the values go into one item: "vinyl" and "promo" become "vinyl;
    // promo".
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

}  // namespace dusklane::library
