/*
 * Writes floating-point numbers as the shortest decimal text that reads back to the same value.
 * shortest splits a value into sign, digits and decimal point; layout then places them for
 * write_f64 and write_f32, switching to an exponent outside a range set per width, while
 * plain_decimal spells out every zero instead. Zero is handled before the split, and values are
 * expected to be finite.
 */
#include "json/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace dusklane::json {
namespace {

// A finite non-zero value as digits d1 d2 ... dn with the decimal point
// `point` places after d1's left edge (value = 0.d1d2...dn × 10^point).
struct Shortest {
  bool negative = false;
  char digits[32];
  int count = 0;
  int point = 0;
};

template <class F>
Shortest shortest(F v) {
  char buf[64];
  // Without a precision argument, to_chars gives the fewest digits that round-trip. 1234.5 comes
  // out as "1.2345e+03": digits 12345, exponent 3, point 4.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  Shortest s;
  const char* p = buf;
  if (*p == '-') {
    s.negative = true;
    ++p;
  }
  for (; p != res.ptr && *p != 'e'; ++p) {
    if (*p != '.') s.digits[s.count++] = *p;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  if (p != res.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, exponent);
  while (s.count > 1 && s.digits[s.count - 1] == '0') --s.count;
  s.point = exponent + 1;
  return s;
}

char* put(char* out, std::string_view s) {
  std::memcpy(out, s.data(), s.size());
  return out + s.size();
}

char* put_zeros(char* out, int n) {
  for (int i = 0; i < n; ++i) *out++ = '0';
  return out;
}

// Plain decimal while the point lies within (-low, high], else d.ddde±x.
char* layout(char* out, const Shortest& s, int high, int low) {
  if (s.negative) *out++ = '-';
  const std::string_view digits(s.digits, static_cast<std::size_t>(s.count));
  const int kk = s.point;
  if (s.count <= kk && kk <= high) {
    out = put(out, digits);
    out = put_zeros(out, kk - s.count);
    return put(out, ".0");
  }
  if (0 < kk && kk <= high) {
    out = put(out, digits.substr(0, static_cast<std::size_t>(kk)));
    *out++ = '.';
    return put(out, digits.substr(static_cast<std::size_t>(kk)));
  }
  if (-low < kk && kk <= 0) {
    out = put(out, "0.");
    out = put_zeros(out, -kk);
    return put(out, digits);
  }
  *out++ = digits[0];
  if (s.count > 1) {
    *out++ = '.';
    out = put(out, digits.substr(1));
  }
  *out++ = 'e';
  // The point sits before the first digit in Shortest but after it here, hence one less: 1.5e20
  // has point 21 and is written "1.5e20".
  return std::to_chars(out, out + 8, kk - 1).ptr;
}

template <class F>
char* write_float(char* out, F v, int high, int low) {
  if (v == 0) return put(out, std::signbit(v) ? "-0.0" : "0.0");
  return layout(out, shortest(v), high, low);
}

}  // namespace

// With these limits 1e15 (point 16) is still written out and 1e16 becomes "1e16"; 0.00001 (point
// -4) stays plain and 0.000001 becomes "1e-6".
char* write_f64(char* out, double v) { return write_float(out, v, 16, 5); }
char* write_f32(char* out, float v) { return write_float(out, v, 13, 6); }

std::string plain_decimal(double v) {
  // Negative zero compares equal to 0, so its sign has to come from signbit.
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  const Shortest s = shortest(v);
  std::string out;
  if (s.negative) out.push_back('-');
  const std::string_view digits(s.digits, static_cast<std::size_t>(s.count));
  // 0.00012 has digits 12 and point -3, which gives "0." then three zeros then "12".
  if (s.point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-s.point), '0');
    out.append(digits);
  } else if (s.point >= s.count) {
    out.append(digits);
    out.append(static_cast<std::size_t>(s.point - s.count), '0');
    out.append(".0");
  } else {
    out.append(digits.substr(0, static_cast<std::size_t>(s.point)));
    out.push_back('.');
    out.append(digits.substr(static_cast<std::size_t>(s.point)));
  }
  return out;
}

}  // namespace dusklane::json
