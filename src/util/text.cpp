/*
 * Walks UTF-8 text by whole code points and tolerates malformed input. Repair, trimming and
 * counting advance through decode_utf8, which consumes at least one byte per call, so their loops
 * end. Validation and prefix cutting use utf8_sequence_length instead, which reports a bad
 * sequence rather than replacing it. The trims, utf8_prefix and skip_boms return views into the
 * caller's text, which must outlive them.
 */
#include "util/text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace util {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Needs pos < s.size(), as the first byte is read unchecked. For E4 BD A0, c starts as 4, becomes
// 0x13D, then 0x4F60, and pos moves by 3.
char32_t decode_utf8(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    // Continuation bytes, C0 and C1 (overlong only) and F5 upwards cannot start a sequence.
    ++pos;
    return 0xFFFD;
  }
  size_t i = 1;
  for (; i < static_cast<size_t>(len); ++i) {
    if (pos + i >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) break;
    c = (c << 6) | (b & 0x3F);
    // Reject overlong and surrogate/out-of-range forms as early as possible.
    if (i == 1) {
      if ((b0 == 0xE0 && b < 0xA0) || (b0 == 0xED && b > 0x9F) || (b0 == 0xF0 && b < 0x90) ||
          (b0 == 0xF4 && b > 0x8F))
        break;
    }
  }
  // Here i counts the lead byte and the continuation bytes accepted, so the byte that broke the
  // sequence is decoded afresh: E2 82 41 gives one U+FFFD, then 'A'.
  if (i < static_cast<size_t>(len) || c < min) {
    pos += i;
    return 0xFFFD;
  }
  pos += len;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view s) {
  const char* const data = s.data();
  size_t pos = 0;
  while (pos < s.size()) {
    // Skip ASCII eight bytes at a time, and the ASCII before the first other byte.
    while (s.size() - pos >= 8) {
      uint64_t word;
      std::memcpy(&word, data + pos, 8);
      const uint64_t high = word & 0x8080808080808080ULL;
      // A set top bit marks a non-ASCII byte. On little-endian the lowest one locates the first
      // such byte: bit 31 gives 31 / 8 = 3 bytes to skip. Elsewhere pos stays and the check below
      // steps over the ASCII singly.
      if (high != 0) {
        if constexpr (std::endian::native == std::endian::little)
          pos += static_cast<size_t>(std::countr_zero(high)) / 8;
        break;
      }
      pos += 8;
    }
    if (pos == s.size()) break;
    const size_t len = utf8_sequence_length(s, pos);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  if (valid_utf8(s, out).data() == s.data()) return std::string(s);
  return out;
}

std::string_view valid_utf8(std::string_view s, std::string& repaired) {
  if (is_valid_utf8(s)) return s;
  // The view s must not point into repaired, whose content is dropped before s is decoded.
  repaired.clear();
  repaired.reserve(s.size() + 8);
  size_t pos = 0;
  while (pos < s.size()) append_utf8(repaired, decode_utf8(s, pos));
  return repaired;
}

namespace {
// Length in bytes of the white space run at the front of s.
size_t leading_space(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t next = pos;
    if (!is_space(decode_utf8(s, next))) break;
    pos = next;
  }
  return pos;
}

// Start of the last code point ending at `end`.
size_t prev_char_start(std::string_view s, size_t end) {
  // Needs end > 0. At most three continuation bytes are stepped over, as many as a four-byte
  // sequence has.
  size_t p = end - 1;
  while (p > 0 && end - p < 4 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
  return p;
}
}  // namespace

std::string_view trim_start(std::string_view s) { return s.substr(leading_space(s)); }

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = prev_char_start(s, end);
    size_t pos = start;
    const char32_t c = decode_utf8(s, pos);
    // A decode that stops short of end means stray bytes follow: for 20 80 it reads only the
    // blank, and cutting at start would drop the invalid 80 too.
    if (pos != end || !is_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

size_t char_count(std::string_view s) {
  size_t n = 0;
  size_t pos = 0;
  while (pos < s.size()) {
    decode_utf8(s, pos);
    ++n;
  }
  return n;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  // An empty from would match at pos forever.
  if (from.empty()) return std::string(s);
  size_t pos = 0;
  while (true) {
    const size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // Inserted text is not searched again: replacing "aa" with "b" in "aaa" gives "ba".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::vector<std::string> split_lines(std::string_view s) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // A final line feed adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
  while (pos < s.size()) {
    size_t nl = s.find('\n', pos);
    if (nl == std::string_view::npos) nl = s.size();
    std::string_view line = s.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    pos = nl + 1;
  }
  return lines;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF is one break
      out += ' ';
    } else {
      out += text[i] == '\n' ? ' ' : text[i];
    }
  }
  return out;
}

std::string_view utf8_prefix(std::string_view s, size_t max_bytes) {
  size_t end = 0;
  while (end < s.size()) {
    // An invalid byte reports 0 and is raised to 1 so the loop moves on. With max_bytes 3, 'a'
    // followed by a three-byte character keeps only 'a', since 1 + 3 > 3.
    const size_t len = std::max<size_t>(utf8_sequence_length(s, end), 1);
    if (end + len > max_bytes) break;
    end += len;
  }
  return s.substr(0, end);
}

std::string_view skip_boms(std::string_view text) {
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  while (text.starts_with(BOM)) text.remove_prefix(BOM.size());
  return text;
}

}  // namespace util
