#pragma once

// An optional text that most records lack (a server's album id, an album's
// primary genre, a last play), or one too long to sit inside a string (a time
// stamp): held by pointer, so it costs a record 8 bytes when absent instead of
// the 40 of an optional string, which at a library of hundreds of thousands of
// tracks is tens of megabytes. A present text is one block of its length and
// characters, never larger than an optional string's own heap text would be,
// so a long one costs 32 bytes less.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.hpp"

namespace dusklane {

class SparseText {
 public:
  SparseText() = default;
  SparseText(std::nullopt_t) {}  // NOLINT(google-explicit-constructor): absent, as an optional is
  SparseText(std::string_view text) : block_(block_of(text)) {}                // NOLINT(google-explicit-constructor)
  SparseText(const std::string& text) : SparseText(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
  SparseText(const char* text) : SparseText(std::string_view(text)) {}         // NOLINT(google-explicit-constructor)
  SparseText(const std::optional<std::string>& text)                           // NOLINT(google-explicit-constructor)
      : block_(text ? block_of(*text) : nullptr) {}

  SparseText(const SparseText& other) : block_(other ? block_of(*other) : nullptr) {}
  SparseText(SparseText&&) noexcept = default;
  SparseText& operator=(SparseText other) noexcept {
    block_ = std::move(other.block_);
    return *this;
  }

  bool has_value() const { return block_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // The text; only when there is one.
  std::string_view operator*() const {
    std::uint32_t size = 0;
    std::memcpy(&size, block_.get(), sizeof size);
    return {block_.get() + sizeof size, size};
  }
  std::string_view value_or(std::string_view fallback) const { return has_value() ? **this : fallback; }
  std::optional<std::string> optional() const {
    return has_value() ? std::optional<std::string>(**this) : std::nullopt;
  }
  void reset() { block_.reset(); }

  friend bool operator==(const SparseText& a, const SparseText& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const SparseText& a, std::nullopt_t) { return !a.has_value(); }

 private:
  // The length (a tag's text is far below 4 GiB) and then the characters.
  static std::unique_ptr<char[]> block_of(std::string_view text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    auto block = std::make_unique_for_overwrite<char[]>(sizeof size + text.size());
    std::memcpy(block.get(), &size, sizeof size);
    std::memcpy(block.get() + sizeof size, text.data(), text.size());
    return block;
  }

  std::unique_ptr<char[]> block_;
};

}  // namespace dusklane

namespace dusklane::json {

// null, or the text.
template <>
struct Codec<SparseText> {
  static void write(Writer& w, const SparseText& v) {
    if (v) {
      w.string(*v);
    } else {
      w.null();
    }
  }
  template <class R>
  static bool read(R& r, SparseText& out) {
    std::optional<std::string> text;
    if (!Codec<std::optional<std::string>>::read(r, text)) return false;
    out = text;
    return true;
  }
};

}  // namespace dusklane::json
