#pragma once
// How deeply a JSON text nests, found without parsing it: the JSON library
// reads any depth but writes and compares values recursively, so a text nested
// a hundred thousand levels deep would overflow the stack of whoever touches
// it next. Callers refuse such texts before handing them to the library.
#include <cstddef>
#include <string_view>

namespace util {

/// Deeper than this no message of ours nests; texts that do are refused.
inline constexpr size_t MAX_JSON_DEPTH = 64;

/// True when no array or object in `text` lies more than `max_depth` levels
/// deep (brackets inside strings do not count). Says nothing of validity.
inline bool json_depth_within(std::string_view text, size_t max_depth = MAX_JSON_DEPTH) {
  size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace util
