#include "sched/lower_case.hpp"

#include "util/text.hpp"

namespace sched {

namespace {

// Latin Extended-A pairs its letters upper then lower, except for a few shifts.
char32_t lower_latin_extended_a(char32_t c) {
  if (c == 0x0178) return 0x00FF;
  const bool odd_upper = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
  const bool even_upper =
      (c >= 0x0100 && c <= 0x0137 && c != 0x0130) || (c >= 0x014A && c <= 0x0177);
  if ((odd_upper && c % 2 == 1) || (even_upper && c % 2 == 0)) return c + 1;
  return c;
}

char32_t lower_greek_cyrillic(char32_t c) {
  if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return c + 0x20;
  if (c == 0x0386) return 0x03AC;
  if (c >= 0x0388 && c <= 0x038A) return c + 0x25;
  if (c == 0x038C) return 0x03CC;
  if (c == 0x038E || c == 0x038F) return c + 0x3F;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  return c;
}

char32_t lower_char(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return c + 0x20;
  if (c >= 0x0100 && c <= 0x017F) return lower_latin_extended_a(c);
  if (c >= 0x0386 && c <= 0x042F) return lower_greek_cyrillic(c);
  switch (c) {
    case 0x2126:
      return 0x03C9;  // OHM SIGN
    case 0x212A:
      return 'k';  // KELVIN SIGN
    case 0x212B:
      return 0x00E5;  // ANGSTROM SIGN
    default:
      break;
  }
  if (c >= 0x2160 && c <= 0x216F) return c + 0x10;  // Roman numerals
  if (c >= 0x24B6 && c <= 0x24CF) return c + 0x1A;  // circled letters
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;  // full-width letters
  return c;
}

}  // namespace

std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = util::decode_utf8(text, pos);
    if (c == 0x0130) {
      out += "i\xCC\x87";  // the only letter here whose lower case is two characters
      continue;
    }
    util::append_utf8(out, lower_char(c));
  }
  return out;
}

}  // namespace sched
