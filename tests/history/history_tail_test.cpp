/*
 * Checks run::read_last_lines, which returns the last lines of a file without their line feeds,
 * looking back over a limited number of bytes. The first test is a table of small texts, the
 * second a tail that spans many blocks, the third the errors for paths that cannot be read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_tail.hpp"
#include "testkit/temp_dir.hpp"

namespace {

using Lines = std::vector<std::string>;

// A line cut by the byte ceiling is dropped. "aaaa\nbb\ncc\n" has 11 bytes: a ceiling of 6 starts
// exactly at "bb", which still counts as whole because a line feed precedes it. A ceiling of 4
// inside the last line finds no line start, so nothing is returned.
TEST(ReadLastLines, SplitsTheTailLikeTheWholeFile) {
  struct Case {
    const char* name;
    std::string text;
    size_t count;
    size_t max_bytes;
    Lines want;
  };
  const std::string big(size_t{200} * 1024, 'x');  // longer than one read block
  const Case cases[] = {
      {"empty file", "", 5, 1000, {}},
      {"count zero", "a\nb\n", 0, 1000, {}},
      {"fewer lines than wanted", "a\nb\n", 5, 1000, {"a", "b"}},
      {"exactly the last ones", "a\nb\nc\n", 2, 1000, {"b", "c"}},
      {"last line without line feed", "a\nb\nc", 2, 1000, {"b", "c"}},
      {"empty lines count", "a\n\n\n", 2, 1000, {"", ""}},
      {"only a line feed", "\n", 3, 1000, {""}},
      {"carriage returns stay", "a\r\nb\r\n", 1, 1000, {"b\r"}},
      {"line longer than a block", "a\n" + big + "\nc\n", 2, 1 << 20, {big, "c"}},
      {"ceiling cuts a line", "aaaa\nbb\ncc\n", 10, 7, {"bb", "cc"}},
      {"ceiling right after a line feed", "aaaa\nbb\ncc\n", 10, 6, {"bb", "cc"}},
      {"ceiling inside the last line", "a\nbbbbbbbbbb", 10, 4, {}},
      {"ceiling covers the whole file", "aaaa\nbb\n", 10, 8, {"aaaa", "bb"}},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir;
    testkit::write(dir / "f", c.text);
    const auto lines = run::read_last_lines(dir / "f", c.count, c.max_bytes);
    ASSERT_TRUE(lines.ok()) << c.name;
    EXPECT_EQ(*lines, c.want) << c.name;
  }
}

TEST(ReadLastLines, TailAcrossManyBlocksMatchesTheFileEnd) {
  testkit::TempDir dir;
  std::string text;
  Lines all;
  for (int i = 0; i < 20000; ++i) {
    // The changing number of dots keeps line ends from falling at a regular distance from the
    // block edges.
    all.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i % 37), '.'));
    text += all.back() + "\n";
  }
  testkit::write(dir / "f", text);
  const auto lines = run::read_last_lines(dir / "f", 15000);
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(*lines, Lines(all.end() - 15000, all.end()));
}

TEST(ReadLastLines, MissingFileAndFolderAreErrorsWithTheSystemText) {
  testkit::TempDir dir;
  const auto missing = run::read_last_lines(dir / "nope", 3);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  // On Linux a folder can be opened for reading and fails at the first read, so an error at that
  // stage has to be reported too.
  const auto folder = run::read_last_lines(dir.path(), 3);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory");
}

}  // namespace
