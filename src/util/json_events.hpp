#pragma once
// A validating JSON reader that reports a document as events and decodes only
// the strings its handler keeps. It accepts exactly the documents the JSON
// library accepts (RFC 8259, strict UTF-8, no lone surrogate escapes, numbers
// that fit a double, one optional leading byte-order mark), except that the
// library ends its reading at a NUL byte where this reader rejects it.
#include <string>
#include <string_view>

namespace util {

/// Receives the events of one document in order. Every value is reported by
/// exactly one of: start_object (later end_object), start_array (later
/// end_array), text, skipped_text, boolean, number, other_value.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual void start_object() = 0;
  virtual void end_object() = 0;
  virtual void start_array() = 0;
  virtual void end_array() = 0;
  /// A member's name; the member's value follows.
  virtual void key(std::string&& name) = 0;
  /// Asked before each string value: should it be decoded and passed to `text`?
  virtual bool wants_text() = 0;
  virtual void text(std::string&& value) = 0;
  /// A string value that was validated but not decoded.
  virtual void skipped_text() = 0;
  virtual void boolean(bool value) = 0;
  /// null, or a number whose handler does not take `number`.
  virtual void other_value() = 0;
  /// A number, as written in the document. Reported as `other_value` unless a
  /// handler wants the digits.
  virtual void number(std::string_view text) {
    (void)text;
    other_value();
  }
};

/// Reads `doc` as one JSON document, reporting it to `events`. False when it is
/// not valid JSON; the events seen until then are then meaningless. Iterative:
/// deep nesting costs memory, not stack.
bool read_json(std::string_view doc, JsonEvents& events);

}  // namespace util
