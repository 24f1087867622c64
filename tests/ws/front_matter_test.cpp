/*
 * Feeds short texts to the header functions and compares the results with literal values:
 * splitting on the way in, joining on the way out, and the parsing of list values. Reading has two
 * routes, one that builds the whole header list and one that looks up chosen keys through a view,
 * and the last test runs both over the same texts to hold them to the same answers.
 */
#include "ws/front_matter.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FrontMatter, ReadsHeaderLinesByTheRules) {
  // The first colon of either width ends the key, so 定时：每天 09:00 keeps the ASCII colon in its
  // value. Both byte order marks, the comment line, the line without a colon and the blank line
  // before the body leave no trace.
  const auto f = ws::split_front(
      "\xEF\xBB\xBF\xEF\xBB\xBF---\r\n# note\r\n  定时：每天 09:00  \r\n超时: 30 分钟 # 半小时\r\n"
      "no colon here\r\nID: a\r\nID: b\r\n---\r\n\r\nbody\n");
  const ws::Header want = {{"定时", "每天 09:00"}, {"超时", "30 分钟"}, {"ID", "a"}, {"ID", "b"}};
  EXPECT_EQ(f.header, want);
  EXPECT_EQ(f.body, "body\n");
  EXPECT_EQ(*ws::header_value(f.header, "ID"), "a");
  EXPECT_EQ(ws::header_value(f.header, "id"), nullptr);
}

TEST(FrontMatter, TextsWithoutAClosedHeaderAreAllBody) {
  struct Case {
    const char* text;
    const char* body;
  } cases[] = {
      {"---\nID: x\nnever closed", "---\nID: x\nnever closed"},
      {"整理今天的 issue\n", "整理今天的 issue\n"},
      {"", ""},
      {"\xEF\xBB\xBF", ""},
      {"--- \n---\n", ""},
  };
  for (const auto& c : cases) {
    const auto f = ws::split_front(c.text);
    EXPECT_EQ(f.body, c.body) << c.text;
  }
  EXPECT_TRUE(ws::split_front("---\n---").header.empty());
}

TEST(FrontMatter, JoinWritesTheNormalForm) {
  EXPECT_EQ(ws::join_front({{"ID", "t-1"}, {"定时", ""}}, "body \n\n"),
            "---\nID: t-1\n定时: \n---\nbody\n");
  const auto back = ws::split_front(ws::join_front({{"ID", "t-1"}}, "x"));
  EXPECT_EQ(back.body, "x\n");
}

TEST(FrontMatter, ListValuesSplitOnEveryCommaKind) {
  const std::vector<std::string> ab = {"a", "b"};
  for (const char* v : {"[a, b]", "a、b", "\"a\"，b", "[[a,,b]]", " a , b ,"})
    EXPECT_EQ(ws::parse_list(v), ab) << v;
  EXPECT_TRUE(ws::parse_list("[]").empty());
  EXPECT_TRUE(ws::parse_list("").empty());
}

}  // namespace

namespace {

TEST(FrontMatter, HeaderValuesAgreeWithTheFullListWithoutKeepingIt) {
  const char* texts[] = {
      "\xEF\xBB\xBF---\r\n# c\r\nID：a # x\r\n定时: b:c\r\nID: z\r\n---\r\n\r\nbody",
      "---\nnever closed\nID: a",
      "no header",
      "---\n模式 : 全自动\n---",
  };
  const std::vector<std::string_view> keys = {"ID", "定时", "模式", "missing"};
  for (const char* text : texts) {
    const ws::Front full = ws::split_front(text);
    const ws::FrontView view = ws::view_front(text);
    EXPECT_EQ(view.body, full.body) << text;
    const auto values = ws::header_values(view.header, keys);
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string* want = ws::header_value(full.header, keys[i]);
      EXPECT_EQ(values[i].has_value(), want != nullptr) << text << " " << keys[i];
      // A failed EXPECT above does not stop the test, so both sides are checked again before they
      // are dereferenced.
      if (want != nullptr && values[i]) {
        EXPECT_EQ(*values[i], *want) << text;
      }
    }
  }
}

}  // namespace
