/*
 * Walks a Value tree one node at a time, handing each reader to a codec whose static read fills
 * the output. For objects and arrays, MapAccess and SeqAccess step through the children and build
 * a nested reader for each. Nested readers share their parent's Fault, so a failure deep in the
 * tree is visible from the outermost reader. The tree is only pointed to and must outlive its
 * readers.
 */
#pragma once

// Reads values from an already parsed document tree (a command argument).
// Same interface and texts as the text reader, but faults carry no position.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/fault.hpp"
#include "json/value.hpp"

namespace dusklane::json {

class ValueReader {
 public:
  explicit ValueReader(const Value& value) : value_(&value), fault_(&own_fault_) {}
  ValueReader(const Value& value, Fault& shared) : value_(&value), fault_(&shared) {}
  // A copy would keep fault_ pointing at the source reader's own_fault_, which dangles once that
  // reader is gone.
  ValueReader(const ValueReader&) = delete;
  ValueReader& operator=(const ValueReader&) = delete;

  bool read_string(std::string& out, std::string_view expected = "a string");
  bool read_bool(bool& out);
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
  bool read_signed(std::int64_t& out, std::string_view expected);
  bool read_float(double& out, std::string_view expected);
  bool read_null(bool& is_null) {
    is_null = value_->is_null();
    return true;
  }
  bool read_enum(std::size_t& index, std::span<const std::string_view> names);
  bool read_any(Value& out) {
    out = *value_;
    return true;
  }
  bool skip_value() { return true; }

  enum class Form { map, seq };
  bool begin_struct(std::string_view expected, Form& form);
  // A tree has no closing bracket to check, so the outcome of the members passes straight through.
  bool end_struct(Form, bool ok) { return ok; }
  bool begin_seq(std::string_view expected);
  bool end_seq(bool ok) { return ok; }

  class MapAccess {
   public:
    explicit MapAccess(ValueReader& r) : r_(r), object_(r.value_->as_object()) {}
    bool next_key(std::string_view& key, bool& has) {
      has = next_ < object_.size();
      // Leaves next_ alone, so read_value or skip_value must follow each key; otherwise the same
      // member comes back again.
      if (has) key = object_[next_].first;
      return true;
    }
    template <class C, class T>
    bool read_value(T& out) {
      ValueReader member(object_[next_++].second, *r_.fault_);
      return C::read(member, out);
    }
    bool skip_value() {
      ++next_;
      return true;
    }
    ValueReader& reader() { return r_; }

   private:
    ValueReader& r_;
    const Value::Object& object_;
    std::size_t next_ = 0;
  };

  class SeqAccess {
   public:
    explicit SeqAccess(ValueReader& r) : r_(r), array_(r.value_->as_array()) {}
    bool next(bool& has) {
      has = next_ < array_.size();
      return true;
    }
    template <class C, class T>
    bool read_element(T& out) {
      // Call only after next has reported an element: the index is not checked here.
      ValueReader element(array_[next_++], *r_.fault_);
      return C::read(element, out);
    }
    // Refuses elements left over.
    bool end();
    std::size_t size_hint() const { return array_.size(); }
    ValueReader& reader() { return r_; }

   private:
    ValueReader& r_;
    const Value::Array& array_;
    std::size_t next_ = 0;
  };

  bool fail(std::string message);
  bool fail_here(std::string message) { return fail(std::move(message)); }
  const Fault& fault() const { return *fault_; }
  const Value& value() const { return *value_; }

 private:
  bool invalid_type(std::string_view expected);

  const Value* value_;
  // Points at own_fault_ in an outermost reader and at the shared Fault in a nested one.
  Fault* fault_;
  Fault own_fault_;
};

}  // namespace dusklane::json
