#include "guard/tool_call.hpp"

#include <optional>
#include <utility>

#include "util/text.hpp"

namespace guard {
namespace {

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// The code unit of a "\uXXXX" escape starting at `pos`, if there is one.
std::optional<unsigned> escape_unit(std::string_view text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    const char c = text[i];
    unit <<= 4;
    if (c >= '0' && c <= '9') {
      unit |= c - '0';
    } else if (c >= 'a' && c <= 'f') {
      unit |= c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      unit |= c - 'A' + 10;
    } else {
      return std::nullopt;
    }
  }
  return unit;
}

/// `text` with every unpaired surrogate escape replaced by "\ufffd"; no value
/// when there is none. Backslashes only occur inside JSON strings (or make the
/// text invalid anyway), so no string tracking is needed.
std::optional<std::string> replace_lone_surrogates(std::string_view text) {
  std::string out;
  bool changed = false;
  size_t i = 0;
  while (i < text.size()) {
    const size_t next = text.find('\\', i);
    if (next == std::string_view::npos || next + 1 >= text.size()) break;
    out.append(text.substr(i, next - i));
    i = next;
    const std::optional<unsigned> unit = escape_unit(text, i);
    if (!unit) {
      out.append(text.substr(i, 2));  // another escape, or "\\"
      i += 2;
      continue;
    }
    const std::optional<unsigned> low = escape_unit(text, i + 6);
    if (is_high_surrogate(*unit) && low && is_low_surrogate(*low)) {
      out.append(text.substr(i, 12));
      i += 12;
    } else if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      out.append("\\ufffd");
      i += 6;
      changed = true;
    } else {
      out.append(text.substr(i, 6));
      i += 6;
    }
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(i));
  return out;
}

/// Keeps only what the decision reads, so that a request carrying a large
/// file content or edit list builds a small document.
bool keep_needed(int depth, util::Json::parse_event_t event, util::Json& parsed) {
  if (event != util::Json::parse_event_t::key) return true;
  const auto& key = parsed.get_ref<const std::string&>();
  if (depth == 1) return key == "tool_name" || key == "tool_input";
  if (depth == 2) return key == "command" || key == "file_path" || key == "notebook_path";
  return true;
}

util::Json parse_or_null(std::string_view text) {
  util::Json doc = util::Json::parse(text.begin(), text.end(), keep_needed, false);
  if (doc.is_discarded()) {
    if (std::optional<std::string> repaired = replace_lone_surrogates(text)) {
      doc = util::Json::parse(repaired->begin(), repaired->end(), keep_needed, false);
    }
  }
  if (doc.is_discarded()) return nullptr;
  return doc;
}

}  // namespace

ToolCall read_tool_call(std::string_view text) {
  if (!util::is_valid_utf8(text)) text = {};
  util::Json doc = parse_or_null(text);
  ToolCall call;
  if (!doc.is_object()) return call;
  if (auto it = doc.find("tool_name"); it != doc.end() && it->is_string()) {
    call.tool_name = std::move(it->get_ref<std::string&>());
  }
  // Moved, never copied: copying a document is recursive, and a deeply nested
  // `command` value would exhaust the stack (parsing and destruction are not).
  if (auto it = doc.find("tool_input"); it != doc.end()) call.tool_input = std::move(*it);
  return call;
}

}  // namespace guard
