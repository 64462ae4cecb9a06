#include "json/array_spans.hpp"

#include <cstring>

namespace dusklane::json {
namespace {

// Steps through well-formed JSON text; every step answers false when the
// text ends where it should not.
class Stepper {
 public:
  explicit Stepper(std::string_view text, std::size_t at = 0) : text_(text), at_(at) {}

  std::size_t at() const { return at_; }

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }

  // Moves past `c` when it comes next (after white space).
  bool take(char c) {
    skip_space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // Skips a string whose opening quote is next; the raw text between the quotes.
  std::optional<std::string_view> string() {
    const std::size_t open = at_;
    // Most of a large answer is text inside strings: jump from quote to
    // quote, and take a quote as the end unless an odd run of backslashes
    // escapes it.
    for (std::size_t from = open + 1;;) {
      const void* found = std::memchr(text_.data() + from, '"', text_.size() - from);
      if (!found) return std::nullopt;
      const std::size_t quote = static_cast<const char*>(found) - text_.data();
      std::size_t backslashes = 0;
      while (text_[quote - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) {
        at_ = quote + 1;
        return text_.substr(open + 1, quote - open - 1);
      }
      from = quote + 1;
    }
  }

  // Skips one value of any kind.
  bool value() {
    skip_space();
    if (at_ >= text_.size()) return false;
    const char first = text_[at_];
    if (first == '"') return string().has_value();
    if (first != '{' && first != '[') {
      while (at_ < text_.size() && !is_end_of_scalar(text_[at_])) ++at_;
      return true;
    }
    // Containers are skipped by counting brackets outside strings.
    std::size_t depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        if (!string()) return false;
        continue;
      }
      ++at_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return true;
      }
    }
    return false;
  }

  // Moves into the value of the member `name` of the object that comes next.
  bool member(std::string_view name) {
    if (!take('{')) return false;
    if (take('}')) return false;
    do {
      skip_space();
      if (at_ >= text_.size() || text_[at_] != '"') return false;
      const auto key = string();
      if (!key || !take(':')) return false;
      if (*key == name) return true;
      if (!value()) return false;
    } while (take(','));
    return false;
  }

 private:
  static bool is_end_of_scalar(char c) {
    return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t';
  }

  std::string_view text_;
  std::size_t at_;
};

}  // namespace

std::optional<std::size_t> find_array(std::string_view text, std::span<const std::string_view> path) {
  Stepper step(text);
  for (const std::string_view name : path) {
    if (!step.member(name)) return std::nullopt;
  }
  step.skip_space();
  if (step.at() >= text.size() || text[step.at()] != '[') return std::nullopt;
  return step.at();
}

std::optional<ArraySpans> array_at(std::string_view text, std::size_t offset) {
  Stepper step(text, offset);
  ArraySpans found;
  found.array.offset = offset;
  if (!step.take('[')) return std::nullopt;
  if (!step.take(']')) {
    do {
      step.skip_space();
      const std::size_t start = step.at();
      if (!step.value()) return std::nullopt;
      found.elements.push_back({start, step.at() - start});
    } while (step.take(','));
    if (!step.take(']')) return std::nullopt;
  }
  found.array.size = step.at() - offset;
  return found;
}

}  // namespace dusklane::json
