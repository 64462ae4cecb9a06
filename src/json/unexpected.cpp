/*
 * Builds the wording of reading faults in two layers. The first turns what was found into a short
 * phrase, either from a raw scalar or, through unexpected_value, from a tree node whose kind picks
 * the phrase. The second sets such a phrase, a length or a name into the full text, in most cases
 * beside what was expected. No state is kept here, and recording the text as a fault is left to
 * the caller.
 */
#include "json/unexpected.hpp"

#include <cstdio>

#include "json/float_text.hpp"

namespace dusklane::json {

std::string unexpected_unsigned(std::uint64_t v) { return "integer `" + std::to_string(v) + "`"; }

std::string unexpected_signed(std::int64_t v) { return "integer `" + std::to_string(v) + "`"; }

std::string unexpected_float(double v) { return "floating point `" + plain_decimal(v) + "`"; }

// Quoted, with quotes, backslashes and control characters escaped.
std::string unexpected_string(std::string_view s) {
  std::string out = "string \"";
  // Bytes are taken as unsigned so that those from 0x80 up, which make up non-ASCII characters,
  // fail the c < 0x20 test and are copied unchanged. As negative chars they would be escaped one
  // by one.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string unexpected_value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null: return "null";
    case Value::Kind::boolean: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::unsigned_integer: return unexpected_unsigned(v.as_u64());
    case Value::Kind::negative_integer: return unexpected_signed(v.as_negative());
    case Value::Kind::floating: return unexpected_float(v.as_float().value);
    case Value::Kind::string: return unexpected_string(v.as_string());
    case Value::Kind::array: return "sequence";
    case Value::Kind::object: return "map";
  }
  // Each named kind has returned by now; the switch has no default, so compilers can warn when a
  // new kind is not handled.
  return "map";
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_value_text(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_length_text(std::size_t length, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(length) + ", expected ";
  out.append(expected);
  return out;
}

std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names) {
  std::string out = "unknown variant `";
  out.append(name).append("`, expected ");
  const auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (names.size() == 1) {
    out += quoted(names[0]);
  } else if (names.size() == 2) {
    out += quoted(names[0]) + " or " + quoted(names[1]);
  } else {
    // An empty list also comes here, and the text then ends after "one of ".
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      out += quoted(names[i]);
    }
  }
  return out;
}

std::string missing_field_text(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field_text(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

}  // namespace dusklane::json
