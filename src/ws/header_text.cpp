/*
 * Changes break bytes one for one in a copy, so the length stays the same and a CR LF pair becomes
 * two blanks.
 */
#include "ws/header_text.hpp"

namespace ws {

std::string one_line(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace ws
