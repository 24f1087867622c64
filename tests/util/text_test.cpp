/*
 * Pins down the text helpers with tables of input and expected output, most of all at the edges of
 * UTF-8: cut, overlong and surrogate sequences and stray bytes. Sizes are counted in bytes unless
 * a test says otherwise, and invalid input gives a defined result instead of an error.
 */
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
  // The byte 0xFF is no white space and stays, while the blank after it still goes.
  for (const auto& c : cases) EXPECT_EQ(util::trim(c.in), c.out) << c.in;
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_TRUE(util::is_valid_utf8("任务 \xEF\xBF\xBD"));
  EXPECT_FALSE(util::is_valid_utf8("a\xff"));
  EXPECT_FALSE(util::is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(util::is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_EQ(util::to_valid_utf8("a\xffz"), "a\uFFFDz");
  // The two bytes are the start of one three-byte character and become a single replacement,
  // whereas 0xC0 0xAF, which can start nothing, becomes two.
  EXPECT_EQ(util::to_valid_utf8("\xE4\xBB"), "\uFFFD");
  EXPECT_EQ(util::char_count("a任务"), 3u);
}

TEST(Text, ValidUtf8IsTakenAsItIsAndOnlyInvalidIsCopied) {
  std::string repaired = "left from an earlier line";
  const std::string valid = "任务 ok";
  // Equal data pointers prove that valid text is not copied. For invalid text the result is built
  // in `repaired`, whose earlier content is overwritten.
  EXPECT_EQ(util::valid_utf8(valid, repaired).data(), valid.data());
  EXPECT_EQ(util::valid_utf8("a\xff\xE4\xBBz", repaired), "a\uFFFD\uFFFDz");
  EXPECT_EQ(repaired, "a\uFFFD\uFFFDz");
  EXPECT_EQ(util::valid_utf8("\xC0\xAF", repaired), "\uFFFD\uFFFD");
}

TEST(Text, SplitLinesDropsOneCarriageReturn) {
  const auto lines = util::split_lines("a\r\nb\r\r\n\nc");
  ASSERT_EQ(lines.size(), 4u);
  // Of "b\r\r\n" one carriage return goes with the line feed and the other stays as text.
  EXPECT_EQ(lines[1], "b\r");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "c");
}

TEST(Text, OneLineTurnsEachLineBreakIntoOneBlank) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\nb", "a b"},   {"a\r\nb", "a b"}, {"a\rb", "a b"}, {"a\n\nb", "a  b"},
      {"a\r\n\r\nb", "a  b"}, {"a\r\r\nb", "a  b"}, {"\r\n", " "}, {"任务", "任务"},
  };
  // "\r\n" counts as one break but "\r\r\n" as two, a lone "\r" and a pair, hence two blanks.
  for (const auto& c : cases) EXPECT_EQ(util::one_line(c.in), c.out) << c.in;
}

TEST(Text, SkipBomsDropsEveryLeadingByteOrderMark) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\xEF\xBB\xBF---", "---"}, {"\xEF\xBB\xBF\xEF\xBB\xBFx", "x"}, {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
      {"\xEF\xBB", "\xEF\xBB"},   {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(util::skip_boms(c.in), c.out) << c.in;
}

TEST(Text, Utf8PrefixNeverCutsACharacter) {
  struct Case {
    const char* in;
    // The limit is in bytes: "日报" takes 6, so a limit of 5 falls inside the second character and
    // leaves the 3 bytes of "日".
    size_t max;
    const char* out;
  } cases[] = {
      {"日报abc", 6, "日报"}, {"日报abc", 5, "日"},  {"日报abc", 2, ""},
      {"日报abc", 99, "日报abc"}, {"ab\xFF\xFF" "cd", 3, "ab\xFF"}, {"", 4, ""},
      {"a\xE6\x97", 2, "a\xE6"},  // a cut sequence counts as single invalid bytes
  };
  for (const auto& c : cases) EXPECT_EQ(util::utf8_prefix(c.in, c.max), c.out) << c.in << " " << c.max;
}

TEST(Text, Utf8SequenceLengthFollowsTheWellFormedTable) {
  struct Case {
    const char* bytes;
    size_t length;  // 0: no well-formed sequence starts here
  } cases[] = {
      {"a", 1},           {"\xC3\xA9", 2},     {"\xE4\xBB\xBB", 3}, {"\xF0\x9F\x98\x80", 4},
      {"\xC0\xAF", 0},    {"\xED\xA0\x80", 0}, {"\xE0\x80\x80", 0}, {"\xF4\x90\x80\x80", 0},
      {"\xE4\xBB", 0},    {"\xFF", 0},         {"\x80", 0},         {"\xF0\x9F\x98", 0},
  };
  for (const auto& c : cases) {
    const std::string_view s(c.bytes);
    EXPECT_EQ(util::utf8_sequence_length(s, 0), c.length) << testing::PrintToString(s);
    // No case holds more than one sequence, so the text is valid exactly when that sequence spans
    // it: "\xE0\x80\x80" gives 0 against a size of 3 and is invalid.
    EXPECT_EQ(util::is_valid_utf8(s), c.length == s.size()) << testing::PrintToString(s);
  }
}

}  // namespace
