/*
 * Looks up embedded files by binary search and unpacks them into a buffer of the size the table
 * records.
 */
#include "shell/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace dusklane::shell {

const EmbeddedFile* EmbeddedFiles::find(std::string_view path) const {
  // Needs the table in the order of string_view's "<". The search gives the first path not less
  // than the wanted one, so equality is still checked below.
  const auto found = std::lower_bound(
      files_.begin(), files_.end(), path,
      [](const EmbeddedFile& file, std::string_view wanted) { return file.path < wanted; });
  if (found == files_.end() || found->path != path) return nullptr;
  return &*found;
}

Result<std::string> unpack(const EmbeddedFile& file) {
  std::string bytes(file.unpacked_size, '\0');
  std::size_t decoded_size = bytes.size();
  const auto result = BrotliDecoderDecompress(file.stored.size(), file.stored.data(), &decoded_size,
                                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  // A shorter result fails too: its tail would be zero bytes.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.unpacked_size) {
    return fail("Embedded file " + std::string(file.path) + " is damaged");
  }
  return bytes;
}

}  // namespace dusklane::shell
