#pragma once

// Codec<T>: how one C++ type is written to and read from JSON.
//
//   static void write(Writer&, const T&);
//   static bool read(TextReader&, T&);   // false: the reader holds the fault
//   static bool read(ValueReader&, T&);
//
// Provided here for text, bool, the integer and float widths, lists, fixed
// arrays, optionals, document trees and enumerations (through EnumTraits).
// Records get theirs from a member table (json/record.hpp); a record header
// only declares `template <> struct Codec<R> : RecordCodec<R> {};`.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/text_reader.hpp"
#include "json/value.hpp"
#include "json/value_reader.hpp"
#include "json/writer.hpp"

namespace dusklane::json {

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static void write(Writer& w, const std::string& s) { w.string(s); }
  template <class R>
  static bool read(R& r, std::string& out) {
    return r.read_string(out);
  }
};

template <>
struct Codec<bool> {
  static void write(Writer& w, bool b) { w.boolean(b); }
  template <class R>
  static bool read(R& r, bool& out) {
    return r.read_bool(out);
  }
};

// Unsigned integers up to T's maximum; `Name::text` names the width in
// error texts ("u8", "u32", "u64", "usize").
template <class T, class Name>
struct UnsignedCodec {
  static void write(Writer& w, T v) { w.u64(v); }
  template <class R>
  static bool read(R& r, T& out) {
    std::uint64_t v = 0;
    if (!r.read_unsigned(v, std::numeric_limits<T>::max(), Name::text)) return false;
    out = static_cast<T>(v);
    return true;
  }
};

struct U8Name {
  static constexpr std::string_view text = "u8";
};
struct U32Name {
  static constexpr std::string_view text = "u32";
};
struct U64Name {
  static constexpr std::string_view text = "u64";
};
struct UsizeName {
  static constexpr std::string_view text = "usize";
};

template <>
struct Codec<std::uint8_t> : UnsignedCodec<std::uint8_t, U8Name> {};
template <>
struct Codec<std::uint32_t> : UnsignedCodec<std::uint32_t, U32Name> {};
template <>
struct Codec<std::uint64_t> : UnsignedCodec<std::uint64_t, U64Name> {};
// Counts and indexes: the same 64-bit type as u64, named "usize" in errors.
// Chosen per member in a member table.
using UsizeCodec = UnsignedCodec<std::uint64_t, UsizeName>;

template <>
struct Codec<std::int64_t> {
  static void write(Writer& w, std::int64_t v) { w.i64(v); }
  template <class R>
  static bool read(R& r, std::int64_t& out) {
    return r.read_signed(out, "i64");
  }
};

template <>
struct Codec<double> {
  static void write(Writer& w, double v) { w.f64(v); }
  template <class R>
  static bool read(R& r, double& out) {
    return r.read_float(out, "f64");
  }
};

template <>
struct Codec<float> {
  static void write(Writer& w, float v) { w.f32(v); }
  template <class R>
  static bool read(R& r, float& out) {
    double v = 0.0;
    if (!r.read_float(v, "f32")) return false;
    out = static_cast<float>(v);
    return true;
  }
};

// A whole document tree, kept as it is.
template <>
struct Codec<Value> {
  static void write(Writer& w, const Value& v);
  template <class R>
  static bool read(R& r, Value& out) {
    return r.read_any(out);
  }
};

// null, or the element's form.
template <class C, class T>
struct OptionalCodec {
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      C::write(w, *v);
    } else {
      w.null();
    }
  }
  template <class R>
  static bool read(R& r, std::optional<T>& out) {
    bool is_null = false;
    if (!r.read_null(is_null)) return false;
    if (is_null) {
      out.reset();
      return true;
    }
    return C::read(r, out.emplace());
  }
};

template <class T>
struct Codec<std::optional<T>> : OptionalCodec<Codec<T>, T> {};

// A JSON array of the elements' forms.
template <class C, class T>
struct ListCodec {
  static void write(Writer& w, const std::vector<T>& list) {
    w.begin_array();
    for (const T& item : list) C::write(w, item);
    w.end_array();
  }
  template <class R>
  static bool read(R& r, std::vector<T>& out) {
    out.clear();
    if (!r.begin_seq("a sequence")) return false;
    typename R::SeqAccess seq(r);
    out.reserve(seq.size_hint());
    // Past the first elements, a list of unknown length is gathered in
    // blocks, whose growth moves nothing, and moved once into place: long
    // lists (a library's tracks) would otherwise be moved at every growth
    // and held twice over at its end. A full block is large enough to be
    // mapped on its own, so each one goes back to the system as soon as its
    // elements have moved on; a page short of 8 MB, it maps 8 MB with its
    // header.
    constexpr std::size_t direct = 64;
    constexpr std::size_t block_elements = std::max<std::size_t>(direct, ((std::size_t{8} << 20) - 4096) / sizeof(T));
    std::vector<std::vector<T>> blocks;
    std::size_t count = 0;
    const auto next_slot = [&]() -> T& {
      if (out.size() < std::max(direct, out.capacity())) return out.emplace_back();
      if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
        blocks.emplace_back().reserve(std::min(block_elements, std::max(direct, count)));
      }
      ++count;
      return blocks.back().emplace_back();
    };
    const auto read_elements = [&] {
      for (;;) {
        bool has = false;
        if (!seq.next(has)) return false;
        if (!has) return seq.end();
        if (!seq.template read_element<C>(next_slot())) return false;
      }
    };
    const bool ok = read_elements();
    if (ok && count > 0) {
      out.reserve(out.size() + count);
      for (std::vector<T>& block : blocks) {
        for (T& item : block) out.push_back(std::move(item));
        std::vector<T>().swap(block);
      }
    }
    return r.end_seq(ok);
  }
};

template <class T>
struct Codec<std::vector<T>> : ListCodec<Codec<T>, T> {};

std::string array_length_expectation(std::size_t n);  // "an array of length N"

// Exactly N elements.
template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static void write(Writer& w, const std::array<T, N>& items) {
    w.begin_array();
    for (const T& item : items) Codec<T>::write(w, item);
    w.end_array();
  }
  template <class R>
  static bool read(R& r, std::array<T, N>& out) {
    static const std::string expected = array_length_expectation(N);
    if (!r.begin_seq(expected)) return false;
    typename R::SeqAccess seq(r);
    bool ok = true;
    for (std::size_t i = 0; ok && i < N; ++i) {
      bool has = false;
      ok = seq.next(has);
      if (ok && !has) ok = r.fail("invalid length " + std::to_string(i) + ", expected " + expected);
      if (ok) ok = seq.template read_element<Codec<T>>(out[i]);
    }
    return r.end_seq(ok && seq.end());
  }
};

// --- enumerations -------------------------------------------------------------

// Specialise with `static constexpr std::array<std::string_view, N> names`,
// the wire strings in declaration order (the enumerators' order).
template <class E>
struct EnumTraits;

template <class E> concept WireEnum = std::is_enum_v<E> && requires { EnumTraits<E>::names; };

template <WireEnum E>
constexpr std::string_view wire_name(E e) {
  return EnumTraits<E>::names[static_cast<std::size_t>(e)];
}

// The variant whose wire string is exactly `text`.
template <WireEnum E>
constexpr std::optional<E> from_wire_name(std::string_view text) {
  const auto& names = EnumTraits<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

template <WireEnum E>
struct Codec<E> {
  static void write(Writer& w, E e) { w.string(wire_name(e)); }
  template <class R>
  static bool read(R& r, E& out) {
    std::size_t index = 0;
    if (!r.read_enum(index, EnumTraits<E>::names)) return false;
    out = static_cast<E>(index);
    return true;
  }
};

// --- records ----------------------------------------------------------------------

// Declared here, defined by the record's member table in one source file.
template <class T>
struct RecordCodec {
  static void write(Writer& w, const T& value);
  // The row form, for records listed one after another: an array of a mask
  // and then the members' values in table order, under keys(), leaving out
  // each value equal to the one in `previous` (the record before it, if any).
  // Bit k of the mask marks member k as left out. Neighbours in a library
  // share most of their values, so a row is a third as long as the record.
  static void write_row(Writer& w, const T& value, const T* previous);
  // The members' keys in table order, as a JSON array.
  static std::string keys();
  static bool read(TextReader& r, T& out);
  static bool read(ValueReader& r, T& out);
};

}  // namespace dusklane::json
