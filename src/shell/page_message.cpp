/*
 * Reads typed fields from a script message without converting between types: a number is not read
 * as text, and a field of the wrong type counts as missing.
 */
#include "shell/page_message.hpp"

#include <cmath>

#include "shell/glib_handles.hpp"

namespace dusklane::shell {
namespace {

GObjectRef<JSCValue> field_of(JSCValue* object, const char* field) {
  // The object test comes first because a page can post a bare value, which has no properties.
  if (!jsc_value_is_object(object) || !jsc_value_object_has_property(object, field)) return {};
  // The getter returns a reference the caller owns; retaining it would leak one.
  return GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(object, field));
}

}  // namespace

std::optional<std::string> PageMessage::text(const char* field) const {
  const auto value = field_of(value_, field);
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  return take_gchar(jsc_value_to_string(value.get()));
}

double PageMessage::number(const char* field) const {
  const auto value = field_of(value_, field);
  if (!value || !jsc_value_is_number(value.get())) return std::nan("");
  return jsc_value_to_double(value.get());
}

bool PageMessage::flag(const char* field) const {
  const auto value = field_of(value_, field);
  return value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

}  // namespace dusklane::shell
