/*
 * Turns a data URL into a file in a per-kind cache folder and reads such a file back as a data
 * URL. The file name is a hash of the caller's key plus an extension taken from the content type,
 * so storing the same key and type again overwrites the file. Reading checks that the path
 * resolves inside the folder before opening it, and gives up past a size limit. An empty result
 * means there is no picture to give, while an error means the cache could not be read or written.
 */
#include "media/asset_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>

#include "media/image_data.hpp"
#include "platform/text.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::media {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kAssetCacheFolder = "asset-cache";

std::string display(const fs::path& path) { return text::from_utf8_lossy(path.native()); }

// The whole file, or none when it is larger than a picture may be.
Result<std::optional<std::string>> read_picture_file(const fs::path& file) {
  const std::string shown = display(file);
  // Non-blocking, so that a pipe put in the folder cannot hold the reader up.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail(Error::os(errno, "Unable to read cached artwork at " + shown));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(Error::os(errno, "Unable to read cached artwork at " + shown));
  // st_size says nothing useful for a pipe, so only regular files are refused early; the loop
  // below holds the limit for the rest, and for a file that grows meanwhile.
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kMaxImageBytes) {
    return std::optional<std::string>();
  }
  std::string bytes;
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(Error::os(errno, "Unable to read cached artwork at " + shown));
    }
    if (got == 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
    if (bytes.size() > kMaxImageBytes) return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace

// "/data/library.sqlite" with "covers" gives "/data/asset-cache/covers".
fs::path asset_cache_dir(const fs::path& db_path, std::string_view kind) {
  return db_path.parent_path() / kAssetCacheFolder / kind;
}

std::string asset_file_stem(std::string_view key) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Read as unsigned, since a negative char would spread its sign into the upper bits of the hash.
  for (unsigned char byte : key) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string stem(16, '0');
  // Fills from the right, one digit per four bits, so a hash of 0x2a becomes "000000000000002a".
  for (int i = 15; i >= 0; --i, hash >>= 4) stem[static_cast<std::size_t>(i)] = kDigits[hash & 0xf];
  return stem;
}

std::string_view extension_for_content_type(std::string_view content_type) {
  // With no ";" find gives npos and substr keeps the whole text. "image/PNG; q=1" becomes
  // "image/png" and yields "png"; "image/svg+xml" falls through to "jpg".
  const std::string type = text::ascii_lower(text::trim(content_type.substr(0, content_type.find(';'))));
  for (std::string_view word : {"png", "webp", "gif", "bmp"}) {
    if (type.find(word) != std::string::npos) return word;
  }
  return "jpg";
}

Result<std::optional<CachedAsset>> cache_data_url_asset(const fs::path& db_path, std::string_view kind,
                                                        std::string_view key, std::string_view data_url) {
  std::optional<DecodedDataUrl> decoded = decode_data_url(data_url);
  if (!decoded) return std::optional<CachedAsset>();
  if (!db_path.has_parent_path()) return fail("Unable to determine asset cache directory");

  const fs::path folder = asset_cache_dir(db_path, kind);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Unable to create asset cache directory at " + display(folder) + ": " + error.message());

  fs::path file = folder / asset_file_stem(key);
  file += ".";
  file += extension_for_content_type(decoded->content_type);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(decoded->bytes.data(), static_cast<std::streamsize>(decoded->bytes.size()));
  // Closing here flushes the buffer, so a write that fails only then, as on a full disk, is still
  // seen by the check below.
  if (out) out.close();
  if (!out) {
    // Saved before building the message, which could change errno.
    const int failure = errno;
    return fail(Error::os(failure, "Unable to write cached artwork at " + display(file)));
  }
  return std::optional<CachedAsset>(CachedAsset{std::move(file), std::move(decoded->content_type)});
}

Result<std::optional<std::string>> cached_asset_data_url(const fs::path& db_path, std::string_view kind,
                                                         const fs::path& file) {
  std::error_code error;
  if (!fs::exists(file, error)) return std::optional<std::string>();
  if (!lies_inside(asset_cache_dir(db_path, kind), file)) return std::optional<std::string>();
  std::optional<std::string> bytes = TRY(read_picture_file(file));
  if (!bytes) return std::optional<std::string>();
  return image_data_url(*bytes);
}

bool lies_inside(const fs::path& folder, const fs::path& file) {
  std::error_code error;
  const fs::path base = fs::weakly_canonical(folder, error);
  if (error) return false;
  const fs::path resolved = fs::weakly_canonical(file, error);
  if (error) return false;
  // Compared part by part, not as text: "/c/covers-old/x" shares a text prefix with "/c/covers"
  // but differs in its third part.
  auto inner = resolved.begin();
  for (auto part = base.begin(); part != base.end(); ++part, ++inner) {
    if (part->empty()) continue;  // the trailing "" of a path ending in "/"
    if (inner == resolved.end() || *inner != *part) return false;
  }
  // The folder itself uses up all its parts and so does not count as inside.
  return inner != resolved.end();
}

}  // namespace dusklane::media
