#pragma once
// Lower-casing of UTF-8 text, enough for reading schedule texts.
#include <string>
#include <string_view>

namespace sched {

/// `text` with upper-case letters turned to lower case as Unicode's full mapping
/// does, for: ASCII; Latin-1 and Latin Extended-A (U+0130 "İ" becomes "i" plus
/// U+0307); basic Greek and Cyrillic; the Kelvin, Ångström and Ohm signs; Roman
/// numerals; circled Latin letters; full-width Latin letters. That covers every
/// character whose lower case is an ASCII letter, so no other upper-case letter can
/// change what a schedule reads as; those are kept as they are. Invalid UTF-8
/// becomes U+FFFD.
std::string lower_case(std::string_view text);

}  // namespace sched
