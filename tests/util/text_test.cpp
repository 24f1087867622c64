#include "util/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Text, TrimRemovesUnicodeWhiteSpace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a b  ", "a b"}, {"\t\r\n", ""}, {"\u3000任务\u3000", "任务"}, {"\u00a0x\u2003", "x"}, {"", ""},
      {"\xff ", "\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::trim(c.in), c.out) << c.in;
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_TRUE(util::is_valid_utf8("任务 \xEF\xBF\xBD"));
  EXPECT_FALSE(util::is_valid_utf8("a\xff"));
  EXPECT_FALSE(util::is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(util::is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_EQ(util::to_valid_utf8("a\xffz"), "a\uFFFDz");
  EXPECT_EQ(util::to_valid_utf8("\xE4\xBB"), "\uFFFD");
  EXPECT_EQ(util::char_count("a任务"), 3u);
}

TEST(Text, SplitLinesDropsOneCarriageReturn) {
  const auto lines = util::split_lines("a\r\nb\r\r\n\nc");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "b\r");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "c");
}

}  // namespace
