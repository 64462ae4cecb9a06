#pragma once

// Records described once by a member table, from which the writer and both
// readers follow:
//
//   template <> struct json::RecordTraits<AudioDevice> {
//     static constexpr std::string_view name = "AudioDevice";
//     static constexpr auto members = std::tuple{
//         json::required("name", &AudioDevice::name),
//         json::required("description", &AudioDevice::description)};
//   };
//   template struct json::RecordCodec<AudioDevice>;   // in one source file
//
// A member is `required` (a missing key is an error), `optional` (a
// std::optional member: a missing key reads as absent, but the array form
// must carry it) or `with_default` (a missing key or a missing trailing array
// element takes the default). `.or_key("camelKey")` adds a key accepted on
// reading. A codec other than Codec<M> is given as the first template
// argument: `required<UsizeCodec>("track_count", &LibraryData::track_count)`.
//
// Writing gives every member, in table order. Reading takes an object (keys
// matched exactly, unknown keys skipped, repeats refused) or the array form
// (members in table order).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"
#include "json/unexpected.hpp"

namespace dusklane::json {

template <class T>
struct RecordTraits;

enum class Presence { required, optional, defaulted };

template <class R, class M, class C>
struct Member {
  using Codec = C;
  std::string_view key;
  M R::*field;
  Presence presence;
  M (*make_default)() = nullptr;  // nullptr: a value-initialised M
  std::array<std::string_view, 3> other_keys{};

  constexpr Member or_key(std::string_view other) const {
    Member copy = *this;
    for (std::size_t i = 0; i < copy.other_keys.size(); ++i) {
      if (copy.other_keys[i].empty()) {
        copy.other_keys[i] = other;
        break;
      }
    }
    return copy;
  }
  M default_value() const { return make_default != nullptr ? make_default() : M{}; }
};

template <class C, class M>
using CodecFor = std::conditional_t<std::is_void_v<C>, Codec<M>, C>;

template <class C = void, class R, class M>
constexpr Member<R, M, CodecFor<C, M>> required(std::string_view key, M R::*field) {
  return {key, field, Presence::required};
}

template <class C = void, class R, class M>
constexpr Member<R, M, CodecFor<C, M>> optional(std::string_view key, M R::*field) {
  return {key, field, Presence::optional};
}

template <class C = void, class R, class M>
constexpr Member<R, M, CodecFor<C, M>> with_default(std::string_view key, M R::*field,
                                                    std::type_identity_t<M (*)()> make_default = nullptr) {
  return {key, field, Presence::defaulted, make_default};
}

namespace record_detail {

template <class T>
constexpr const auto& members() {
  return RecordTraits<T>::members;
}

template <class T>
constexpr std::size_t member_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<T>::members)>>;
}

struct KeyEntry {
  std::string_view key;
  std::size_t index;
};

template <class M>
constexpr std::size_t keys_of(const M& m) {
  // Index loops: GCC 12 rejects range-for over a constexpr member here.
  std::size_t n = 1;
  for (std::size_t i = 0; i < m.other_keys.size(); ++i) n += m.other_keys[i].empty() ? 0 : 1;
  return n;
}

template <class T, std::size_t... I>
constexpr std::size_t key_count(std::index_sequence<I...>) {
  return (keys_of(std::get<I>(members<T>())) + ...);
}

template <class Table, class M>
constexpr void add_keys(Table& table, std::size_t& n, const M& m, std::size_t index) {
  table[n++] = {m.key, index};
  for (std::size_t i = 0; i < m.other_keys.size(); ++i) {
    if (!m.other_keys[i].empty()) table[n++] = {m.other_keys[i], index};
  }
}

// Every key a member answers to, with the member's position.
template <class T, std::size_t... I>
constexpr auto key_table(std::index_sequence<I...>) {
  std::array<KeyEntry, key_count<T>(std::index_sequence<I...>{})> table{};
  std::size_t n = 0;
  (add_keys(table, n, std::get<I>(members<T>()), I), ...);
  return table;
}

template <class T, std::size_t... I>
constexpr auto main_keys(std::index_sequence<I...>) {
  return std::array<std::string_view, sizeof...(I)>{std::get<I>(members<T>()).key...};
}

template <class T>
constexpr auto key_table() {
  return key_table<T>(std::make_index_sequence<member_count<T>()>{});
}

template <class T>
constexpr auto main_keys() {
  return main_keys<T>(std::make_index_sequence<member_count<T>()>{});
}

template <class T>
const std::string& struct_expectation() {
  static const std::string text = "struct " + std::string(RecordTraits<T>::name);
  return text;
}

template <class T>
const std::string& array_form_expectation() {
  constexpr std::size_t n = member_count<T>();
  static const std::string text = "struct " + std::string(RecordTraits<T>::name) + " with " + std::to_string(n) +
                                  (n == 1 ? " element" : " elements");
  return text;
}

// The member a key names, trying first the one after the last match, since
// writers put keys in table order.
template <class T>
std::ptrdiff_t find_member(std::string_view key, std::size_t hint) {
  static constexpr auto mains = main_keys<T>();
  static constexpr auto table = key_table<T>();
  if (hint < mains.size() && mains[hint] == key) return static_cast<std::ptrdiff_t>(hint);
  for (const KeyEntry& e : table) {
    if (e.key == key) return static_cast<std::ptrdiff_t>(e.index);
  }
  return -1;
}

template <class T, class Access, std::size_t... I>
bool read_member_at(Access& access, std::size_t index, T& out, std::index_sequence<I...>) {
  bool ok = false;
  (void)((I == index ? (
                           ok =
                               [&] {
                                 const auto& m = std::get<I>(members<T>());
                                 using C = typename std::remove_cvref_t<decltype(m)>::Codec;
                                 return access.template read_value<C>(out.*(m.field));
                               }(),
                           true)
                     : false) ||
         ...);
  return ok;
}

template <class T, class Access>
bool read_object(Access& access, T& out) {
  constexpr std::size_t n = member_count<T>();
  static constexpr auto mains = main_keys<T>();
  std::array<bool, n> filled{};
  std::size_t hint = 0;
  for (;;) {
    std::string_view key;
    bool has = false;
    if (!access.next_key(key, has)) return false;
    if (!has) break;
    const std::ptrdiff_t found = find_member<T>(key, hint);
    if (found < 0) {
      if (!access.skip_value()) return false;
      continue;
    }
    const auto index = static_cast<std::size_t>(found);
    if (filled[index]) return access.reader().fail(duplicate_field_text(mains[index]));
    filled[index] = true;
    hint = index + 1;
    if (!read_member_at(access, index, out, std::make_index_sequence<n>{})) return false;
  }
  // Members not given, in table order; the first required one is the error.
  bool ok = true;
  std::size_t index = 0;
  std::apply(
      [&](const auto&... m) {
        (
            [&] {
              const bool given = filled[index++];
              if (!ok || given) return;
              switch (m.presence) {
                case Presence::required: ok = access.reader().fail(missing_field_text(m.key)); break;
                case Presence::optional: out.*(m.field) = {}; break;
                case Presence::defaulted: out.*(m.field) = m.default_value(); break;
              }
            }(),
            ...);
      },
      members<T>());
  return ok;
}

template <class T, class Access>
bool read_array_form(Access& access, T& out) {
  bool ok = true;
  bool ended = false;
  std::size_t index = 0;
  std::apply(
      [&](const auto&... m) {
        (
            [&] {
              if (!ok) return;
              const std::size_t position = index++;
              bool has = false;
              if (!ended) {
                ok = access.next(has);
                if (!ok) return;
                ended = !has;
              }
              using C = typename std::remove_cvref_t<decltype(m)>::Codec;
              if (has) {
                ok = access.template read_element<C>(out.*(m.field));
              } else if (m.presence == Presence::defaulted) {
                out.*(m.field) = m.default_value();
              } else {
                ok = access.reader().fail(invalid_length_text(position, array_form_expectation<T>()));
              }
            }(),
            ...);
      },
      members<T>());
  return ok && access.end();
}

template <class T, class Reader>
bool read_record(Reader& r, T& out) {
  typename Reader::Form form;
  if (!r.begin_struct(struct_expectation<T>(), form)) return false;
  bool ok = false;
  if (form == Reader::Form::map) {
    typename Reader::MapAccess access(r);
    ok = read_object(access, out);
  } else {
    typename Reader::SeqAccess access(r);
    ok = read_array_form(access, out);
  }
  return r.end_struct(form, ok);
}

// Every member as key and value, in table order, into an open object.
template <class T>
void write_members(Writer& w, const T& value) {
  std::apply(
      [&](const auto&... m) {
        ((w.plain_key(m.key), std::remove_cvref_t<decltype(m)>::Codec::write(w, value.*(m.field))), ...);
      },
      members<T>());
}

// Bit k set where member k of `value` equals that of `previous`.
template <class T>
std::uint32_t repeated_members(const T& value, const T& previous) {
  std::uint32_t mask = 0;
  std::uint32_t bit = 1;
  const auto compare = [&](const auto& m) {
    if (value.*(m.field) == previous.*(m.field)) mask |= bit;
    bit <<= 1;
  };
  std::apply([&](const auto&... m) { (compare(m), ...); }, members<T>());
  return mask;
}

// The values of the members whose bit is clear in `left_out`, in table
// order, into an open array.
template <class T>
void write_values_but(Writer& w, const T& value, std::uint32_t left_out) {
  std::uint32_t bit = 1;
  const auto write = [&](const auto& m) {
    if ((left_out & bit) == 0) std::remove_cvref_t<decltype(m)>::Codec::write(w, value.*(m.field));
    bit <<= 1;
  };
  std::apply([&](const auto&... m) { (write(m), ...); }, members<T>());
}

}  // namespace record_detail

template <class T>
void RecordCodec<T>::write(Writer& w, const T& value) {
  w.begin_object();
  record_detail::write_members(w, value);
  w.end_object();
}

template <class T>
void RecordCodec<T>::write_row(Writer& w, const T& value, const T* previous) {
  // The page reads the mask with 32-bit operations.
  static_assert(record_detail::member_count<T>() < 32, "a row's mask holds a bit per member");
  const std::uint32_t repeated = previous ? record_detail::repeated_members(value, *previous) : 0;
  w.begin_array();
  w.u64(repeated);
  record_detail::write_values_but(w, value, repeated);
  w.end_array();
}

template <class T>
std::string RecordCodec<T>::keys() {
  Writer w;
  w.begin_array();
  for (std::string_view key : record_detail::main_keys<T>()) w.string(key);
  w.end_array();
  return w.take();
}

template <class T>
bool RecordCodec<T>::read(TextReader& r, T& out) {
  return record_detail::read_record(r, out);
}

template <class T>
bool RecordCodec<T>::read(ValueReader& r, T& out) {
  return record_detail::read_record(r, out);
}

}  // namespace dusklane::json
