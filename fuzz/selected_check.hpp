#pragma once

// The entry of the fuzzers that test several readers: the input's first byte
// picks the reader (by its letter in `kinds`, or by its value), the rest is
// the text it reads.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dusklane::fuzz {

using Check = void (*)(std::string_view);

// The kind the first byte picks among `kinds` letters.
inline std::size_t selected_kind(std::string_view kinds, std::uint8_t first) {
  const std::size_t found = kinds.find(static_cast<char>(first));
  return found != std::string_view::npos ? found : first % kinds.size();
}

template <std::size_t N>
int run_selected_check(std::string_view kinds, const Check (&checks)[N], const std::uint8_t* data, std::size_t size) {
  static_assert(N > 0);
  if (size == 0) return 0;
  checks[selected_kind(kinds, data[0])](std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}

}  // namespace dusklane::fuzz
