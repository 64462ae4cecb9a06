#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::shell {

// One web file compiled into the program, stored brotli-compressed.
struct EmbeddedFile {
  std::string_view path;  // with its leading "/", e.g. "/index.html"
  std::string_view content_type;
  std::span<const unsigned char> stored;
  std::size_t unpacked_size = 0;
};

// A read-only table of embedded files, sorted by path.
class EmbeddedFiles {
 public:
  explicit EmbeddedFiles(std::span<const EmbeddedFile> sorted_files) : files_(sorted_files) {}

  // Exact-path lookup; nullptr when the table has no such file.
  const EmbeddedFile* find(std::string_view path) const;
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
};

// Decompresses a file's stored bytes. Every request unpacks afresh.
Result<std::string> unpack(const EmbeddedFile& file);

// The table generated from the web interface's build output.
EmbeddedFiles web_interface_files();

}  // namespace dusklane::shell
