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

bool is_valid_utf8(std::string_view s);
/// Replaces every invalid sequence with U+FFFD.
std::string to_valid_utf8(std::string_view s);

std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

/// Number of code points.
size_t char_count(std::string_view s);

/// Replaces every occurrence of `from` (non-empty) with `to`, left to right.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

std::vector<std::string> split_lines(std::string_view s);

}  // namespace util
