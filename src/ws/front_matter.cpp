/*
 * Cuts a text into a header block and a body, reads key-value pairs from the header, and writes
 * both back as one text. view_front finds the two markers without copying, and for_each_pair walks
 * the header lines, so split_front and header_values agree on what counts as a pair. split_front
 * copies every pair, while header_values copies just the wanted values and ends the walk early.
 * The views point into the caller's text, which must outlive them.
 */
#include "ws/front_matter.hpp"

#include "util/text.hpp"

namespace ws {

namespace {

// The first colon, ASCII or full-width: position and byte length.
std::pair<size_t, size_t> first_colon(std::string_view line) {
  // The earlier colon wins, so "a：b:c" splits after "a" with width 3. With neither colon the
  // position is npos, which the caller must test before using the width.
  const size_t ascii = line.find(':');
  const size_t wide = line.find("\xEF\xBC\x9A");  // "："
  if (wide != std::string_view::npos && (ascii == std::string_view::npos || wide < ascii))
    return {wide, 3};
  return {ascii, 1};
}

// Calls `take(key, value)` for each pair of a header text in order until it
// returns false. Lines are visited in place: headers may be huge.
template <class Take>
void for_each_pair(std::string_view text, Take take) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    // Steps past the newline. After a last line without one, pos becomes size + 1, which also ends
    // the loop.
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = util::trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto [colon, width] = first_colon(line);
    if (colon == std::string_view::npos) continue;
    std::string_view key = util::trim(line.substr(0, colon));
    std::string_view value = util::trim(line.substr(colon + width));
    // A "#" starts a comment only after a blank: "x #y" gives "x", while "a#b" stays whole.
    const size_t comment = value.find(" #");
    if (comment != std::string_view::npos) value = util::trim(value.substr(0, comment));
    if (!take(key, value)) return;
  }
}

std::string_view strip_leading_breaks(std::string_view s) {
  const size_t start = s.find_first_not_of("\r\n");
  return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

}  // namespace

FrontView view_front(std::string_view text) {
  text = util::skip_boms(text);
  if (text.substr(0, 3) != "---") return {{}, text};
  // The search starts at the newline ending the opening marker, so "---\n---\n" matches at 3 and
  // gives an empty header.
  const size_t close = text.find("\n---", 3);
  if (close == std::string_view::npos) return {{}, text};
  // Skips the newline and three dashes. For "---\nID: a\n---\n\nHi", close is 9, the header is
  // "\nID: a" and the body "Hi"; the header's leading break is just an empty line to
  // for_each_pair.
  return {text.substr(3, close - 3), strip_leading_breaks(text.substr(close + 4))};
}

Front split_front(std::string_view text) {
  const FrontView view = view_front(text);
  Front front;
  for_each_pair(view.header, [&front](std::string_view key, std::string_view value) {
    front.header.emplace_back(std::string(key), std::string(value));
    return true;
  });
  front.body = std::string(view.body);
  return front;
}

std::vector<std::optional<std::string>> header_values(std::string_view header_text,
                                                      const std::vector<std::string_view>& keys) {
  std::vector<std::optional<std::string>> values(keys.size());
  size_t missing = keys.size();
  for_each_pair(header_text, [&](std::string_view key, std::string_view value) {
    for (size_t i = 0; i < keys.size(); ++i) {
      // A filled slot is skipped, so the first value wins and missing drops once per slot. A key
      // listed twice fills both slots from the same line.
      if (values[i] || keys[i] != key) continue;
      values[i] = std::string(value);
      --missing;
    }
    return missing > 0;
  });
  return values;
}

std::string join_front(const Header& header, std::string_view body) {
  std::string out = "---\n";
  for (const auto& [key, value] : header) {
    out += key;
    out += ": ";
    out += value;
    out += '\n';
  }
  out += "---\n";
  // Trimming first leaves one final newline, however often a text is split and joined again.
  out += util::trim_end(body);
  out += '\n';
  return out;
}

const std::string* header_value(const Header& header, std::string_view key) {
  for (const auto& [k, v] : header)
    if (k == key) return &v;
  return nullptr;
}

std::vector<std::string> parse_list(std::string_view value) {
  std::string_view v = util::trim(value);
  while (!v.empty() && v.front() == '[') v.remove_prefix(1);
  while (!v.empty() && v.back() == ']') v.remove_suffix(1);
  std::vector<std::string> out;
  auto take = [&out](std::string_view piece) {
    piece = util::trim(piece);
    while (!piece.empty() && piece.front() == '"') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '"') piece.remove_suffix(1);
    if (!piece.empty()) out.emplace_back(piece);
  };
  size_t start = 0;
  size_t pos = 0;
  while (pos < v.size()) {
    size_t width = 0;
    if (v[pos] == ',') width = 1;
    else if (v.substr(pos, 3) == "\xE3\x80\x81" || v.substr(pos, 3) == "\xEF\xBC\x8C") width = 3;  // 、，
    if (width == 0) {
      ++pos;
      continue;
    }
    // For "a、b" the mark is found at byte 1 with width 3: "a" is taken and the next entry starts
    // at byte 4.
    take(v.substr(start, pos - start));
    pos += width;
    start = pos;
  }
  // The last entry has no separator after it. Since take drops blank pieces, "a,,b," gives "a" and
  // "b", and "[]" gives an empty list.
  take(v.substr(start));
  return out;
}

}  // namespace ws
