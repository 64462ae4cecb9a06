#pragma once

// The JSON entry points of the program.
//
//   std::string to_json(const T&)              compact text of any value with a Codec
//   Result<T>   from_json_text<T>(text)        read from JSON text; errors end
//                                              " at line L column C"
//   Result<T>   from_json_text(text, T start)  the same into `start`, whose
//                                              unread members may steer the read
//   Result<T>   from_value<T>(const Value&)    read from a parsed argument value
//   Result<Value> parse(text)                  the document tree of a text
//
// T may be a record, an enumeration, std::vector / std::optional / std::array
// of those, text, bool, the integer and float widths, or Value. A failed read
// gives the first fault's text and no value.

#include <string>
#include <string_view>

#include "json/codec.hpp"
#include "platform/error.hpp"

namespace dusklane::json {

template <class T>
std::string to_json(const T& value) {
  Writer w;
  Codec<T>::write(w, value);
  return w.take();
}

template <class T>
Result<T> from_json_text(std::string_view text, T out) {
  TextReader reader(text);
  if (!Codec<T>::read(reader, out) || !reader.finish()) return fail(reader.fault().text());
  return out;
}

template <class T>
Result<T> from_json_text(std::string_view text) {
  return from_json_text(text, T{});
}

template <class T>
Result<T> from_value(const Value& value) {
  ValueReader reader(value);
  T out{};
  if (!Codec<T>::read(reader, out)) return fail(reader.fault().text());
  return out;
}

inline Result<Value> parse(std::string_view text) { return from_json_text<Value>(text); }

}  // namespace dusklane::json
