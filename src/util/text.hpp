#pragma once
// UTF-8 text helpers shared by every module. Texts are std::string holding
// UTF-8; "white space" means the Unicode White_Space property.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

/// True for the code points of the Unicode White_Space property.
bool is_space(char32_t c);

/// Decodes one code point at `pos`; advances `pos`. Invalid bytes decode as
/// U+FFFD and advance by the length of the maximal invalid prefix (one byte at least).
char32_t decode_utf8(std::string_view s, size_t& pos);
void append_utf8(std::string& out, char32_t c);

/// Length of the well-formed UTF-8 sequence that starts at `pos` (1 to 4; no
/// overlong forms, surrogates or code points past U+10FFFF), or 0 when none does.
/// The one UTF-8 check of the program: validators and parsers build on it.
inline size_t utf8_sequence_length(std::string_view s, size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return 1;
  size_t len = 0;
  unsigned char lo = 0x80;  // bounds of the second byte
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - pos < len) return 0;
  const auto b1 = static_cast<unsigned char>(s[pos + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t i = 2; i < len; ++i)
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) return 0;
  return len;
}

bool is_valid_utf8(std::string_view s);
/// Replaces every invalid sequence with U+FFFD.
std::string to_valid_utf8(std::string_view s);
/// `s` itself when it is valid UTF-8; otherwise its repair (as `to_valid_utf8`)
/// written to `repaired`, which the returned view then points into.
std::string_view valid_utf8(std::string_view s, std::string& repaired);

std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

/// Number of code points.
size_t char_count(std::string_view s);

/// Replaces every occurrence of `from` (non-empty) with `to`, left to right.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

std::vector<std::string> split_lines(std::string_view s);

/// `text` on one line: every line break (LF, CR LF or a lone CR) becomes one blank,
/// so a value written into a one-line field can neither add lines nor end early.
std::string one_line(std::string_view text);

/// The longest start of `s` of at most `max_bytes` bytes that does not cut a
/// well-formed UTF-8 sequence in two (invalid bytes count one each).
std::string_view utf8_prefix(std::string_view s, size_t max_bytes);

/// `text` without the byte-order marks (U+FEFF) at its start, however many.
std::string_view skip_boms(std::string_view text);

}  // namespace util
