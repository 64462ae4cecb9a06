#include "json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/wide_escapes.hpp"
#include "json/codec.hpp"
#include "json/float_text.hpp"
#include "json/utf8.hpp"

namespace dusklane::json {
namespace {

// Copies short runs byte by byte: most keys and values are a few bytes long,
// where a library call costs more than the copy.
void copy_bytes(char* to, std::string_view s) {
  if (s.size() <= 16) {
    for (char c : s) *to++ = c;
  } else {
    std::memcpy(to, s.data(), s.size());
  }
}

}  // namespace

void Writer::grow(std::size_t n) {
  // Every step copies the text into fresh memory, while room that is never
  // written costs address space only: past a megabyte the buffer grows
  // eightfold, so a library's tens of megabytes are copied once or twice
  // rather than at every doubling. A step adds at most 256 MB, which no
  // machine's address space minds.
  constexpr std::size_t kLargeText = std::size_t{1} << 20;
  constexpr std::size_t kLargestStep = std::size_t{256} << 20;
  const std::size_t size = out_.size();
  const std::size_t larger = size < kLargeText ? size * 2 : std::min(size * 8, size + kLargestStep);
  const std::size_t wanted = std::max(larger, length_ + n);
  // The spare room is written before it is read; no need to clear it.
  std::string larger_text;
  larger_text.reserve(wanted);
  larger_text.resize_and_overwrite(wanted, [&](char* to, std::size_t room) {
    std::memcpy(to, out_.data(), length_);
    return room;
  });
  out_.swap(larger_text);
}

void Writer::put(std::string_view s) { copy_bytes(room(s.size()), s); }

// Quotes `s`, escaping the quote, the backslash and control characters.
// Invalid UTF-8 is written as U+FFFD so the text is always valid JSON.
void Writer::string_literal(std::string_view s) {
  put('"');
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!utf8::ends_plain_run[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t n = utf8::sequence_length(s, i);
      if (n != 0) {
        i += n;
        continue;
      }
      put(s.substr(run, i - run));
      put("\xEF\xBF\xBD");
      i += utf8::invalid_subpart_length(s, i);
      run = i;
      continue;
    }
    put(s.substr(run, i - run));
    switch (c) {
      case '"': put("\\\""); break;
      case '\\': put("\\\\"); break;
      case '\b': put("\\b"); break;
      case '\t': put("\\t"); break;
      case '\n': put("\\n"); break;
      case '\f': put("\\f"); break;
      case '\r': put("\\r"); break;
      default: {
        const auto escape = unicode_escape(c);
        put(std::string_view(escape.data(), escape.size()));
      }
    }
    ++i;
    run = i;
  }
  put(s.substr(run));
  put('"');
}

void Writer::null() {
  separate();
  put("null");
}

void Writer::boolean(bool b) {
  separate();
  put(b ? "true" : "false");
}

void Writer::u64(std::uint64_t v) {
  separate();
  char* p = room(20);
  length_ -= static_cast<std::size_t>(p + 20 - std::to_chars(p, p + 20, v).ptr);
}

void Writer::i64(std::int64_t v) {
  separate();
  char* p = room(20);
  length_ -= static_cast<std::size_t>(p + 20 - std::to_chars(p, p + 20, v).ptr);
}

void Writer::f32(float v) {
  separate();
  if (!std::isfinite(v)) {
    put("null");
    return;
  }
  char* p = room(max_float_text);
  length_ -= static_cast<std::size_t>(p + max_float_text - write_f32(p, v));
}

void Writer::f64(double v) {
  separate();
  if (!std::isfinite(v)) {
    put("null");
    return;
  }
  char* p = room(max_float_text);
  length_ -= static_cast<std::size_t>(p + max_float_text - write_f64(p, v));
}

void Writer::string(std::string_view s) {
  separate();
  string_literal(s);
}

void Writer::begin_object() {
  separate();
  put('{');
  need_comma_ = false;
}

void Writer::key(std::string_view key) {
  if (need_comma_) put(',');
  string_literal(key);
  put(':');
  need_comma_ = false;
}

void Writer::plain_key(std::string_view key) {
  char* p = room(key.size() + 3 + (need_comma_ ? 1 : 0));
  if (need_comma_) *p++ = ',';
  *p++ = '"';
  copy_bytes(p, key);
  p += key.size();
  *p++ = '"';
  *p = ':';
  need_comma_ = false;
}

void Writer::end_object() {
  put('}');
  need_comma_ = true;
}

void Writer::begin_array() {
  separate();
  put('[');
  need_comma_ = false;
}

void Writer::end_array() {
  put(']');
  need_comma_ = true;
}

void Codec<Value>::write(Writer& w, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null: w.null(); return;
    case Value::Kind::boolean: w.boolean(v.as_bool()); return;
    case Value::Kind::unsigned_integer: w.u64(v.as_u64()); return;
    case Value::Kind::negative_integer: w.i64(v.as_negative()); return;
    case Value::Kind::floating: w.f64(v.as_float().value); return;
    case Value::Kind::string: w.string(v.as_string()); return;
    case Value::Kind::array:
      w.begin_array();
      for (const Value& item : v.as_array()) write(w, item);
      w.end_array();
      return;
    case Value::Kind::object:
      w.begin_object();
      for (const auto& [key, item] : v.as_object()) {
        w.key(key);
        write(w, item);
      }
      w.end_object();
      return;
  }
}

std::string array_length_expectation(std::size_t n) { return "an array of length " + std::to_string(n); }

}  // namespace dusklane::json
