#include <cstring>

#include "stream/stream_fields.hpp"

namespace run {

namespace {

// Index of the quote that closes the string opened at `open`, or npos. A quote
// preceded by an odd number of backslashes is escaped.
size_t string_end(std::string_view s, size_t open) {
  size_t from = open + 1;
  while (from < s.size()) {
    const void* hit = std::memchr(s.data() + from, '"', s.size() - from);
    if (hit == nullptr) return std::string_view::npos;
    const size_t quote = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
    size_t backslashes = 0;
    while (quote - backslashes > open + 1 && s[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
    from = quote + 1;
  }
  return std::string_view::npos;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Walks the line as if it were valid JSON, tracking only the nesting depth and
// the last top-level "type" member. On valid JSON the walk is exact; on invalid
// JSON any answer is right as long as it is not a wrong "none" for a line the
// full reader would accept, so anything unusual answers "unsure".
namespace {

LineKind kind_of(std::string_view type) {
  if (type == "assistant") return LineKind::assistant;
  if (type == "user") return LineKind::user;
  if (type == "result") return LineKind::result;
  if (type == "system") return LineKind::system;
  if (type == "rate_limit_event") return LineKind::rate_limit;
  return LineKind::none;
}

}  // namespace

bool may_be_event(std::string_view s) {
  const LineKind kind = line_kind(s);
  return kind == LineKind::assistant || kind == LineKind::result || kind == LineKind::unsure;
}

LineKind line_kind(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_json_space(s[i])) ++i;
  if (s.substr(i).starts_with("\xEF\xBB\xBF")) return LineKind::unsure;  // the reader skips a BOM
  if (i == s.size() || s[i] != '{') return LineKind::none;
  size_t depth = 0;
  bool want_key = false, type_value_next = false;
  LineKind kind = LineKind::none;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      const size_t end = string_end(s, i);
      if (end == std::string_view::npos) return LineKind::none;  // unterminated: not JSON
      const std::string_view text = s.substr(i + 1, end - i - 1);
      if (depth == 1 && (want_key || type_value_next)) {
        if (text.find('\\') != std::string_view::npos)
          return LineKind::unsure;  // escaped: let the reader decide
        if (want_key) {
          type_value_next = text == "type";
          want_key = false;
        } else {
          kind = kind_of(text);
          type_value_next = false;
        }
      }
      i = end;
      continue;
    }
    if (is_json_space(c) || c == ':') continue;
    if (depth == 1 && type_value_next) {  // "type" holds something other than text
      kind = LineKind::none;
      type_value_next = false;
    }
    if (c == '{' || c == '[') {
      ++depth;
      want_key = c == '{' && depth == 1;
    } else if (c == '}' || c == ']') {
      if (depth == 0 || --depth == 0) break;
    } else if (c == ',' && depth == 1) {
      want_key = true;
    }
  }
  return kind;
}

}  // namespace run
