#include "ws/trash_name.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace ws {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// 30 February and the like are no dates.
int days_in_month(int year, int month) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : DAYS[month - 1];
}

}  // namespace

TrashStem split_trash_stem(std::string_view stem) {
  const size_t sep = stem.rfind("__");
  if (sep == std::string_view::npos) return {stem, {}};
  return {stem.substr(0, sep), stem.substr(sep + 2)};
}

std::string deleted_label(std::string_view stamp) {
  if (stamp.size() > 14) {
    // Only the suffix that `trash_file_name` adds may follow the time.
    if (stamp[14] != '_' || !all_digits(stamp.substr(15))) return {};
    stamp = stamp.substr(0, 14);
  }
  if (stamp.size() != 14 || !all_digits(stamp)) return {};
  const int year = number(stamp.substr(0, 4));
  const int month = number(stamp.substr(4, 2));
  const int day = number(stamp.substr(6, 2));
  const int hour = number(stamp.substr(8, 2));
  const int minute = number(stamp.substr(10, 2));
  const int second = number(stamp.substr(12, 2));
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60)
    return {};
  std::string label;
  label.append(stamp.substr(4, 2)).append("/").append(stamp.substr(6, 2));
  label.append(" ").append(stamp.substr(8, 2)).append(":").append(stamp.substr(10, 2));
  return label;
}

std::string trash_file_name(std::string_view name, std::string_view stamp, unsigned n) {
  std::string tail = "__" + std::string(stamp);
  if (n > 1) tail.append("_").append(std::to_string(n));
  tail += ".md";
  constexpr size_t NAME_MAX_BYTES = 255;
  const size_t room = NAME_MAX_BYTES > tail.size() ? NAME_MAX_BYTES - tail.size() : 0;
  return std::string(util::utf8_prefix(name, room)) + tail;
}

}  // namespace ws
