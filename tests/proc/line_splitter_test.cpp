/*
 * Feeds scripted chunks to a splitter and compares the lines its sink received with the expected
 * ones. Each case gets a fresh splitter, its chunks in order and then one finish, which hands out
 * the unterminated rest: without it the "i" of "abc", "def", "ghi" would be missing.
 */
#include "proc/line_splitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LineSplitterTest, LinesSurviveAnyChunkingAndOverlongLinesArriveInPieces) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    size_t max_line;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"line feeds split; one CR before LF dropped; the rest kept at the end",
       {"a\r\nb\r\r\n\nc"},
       100,
       {"a", "b\r", "", "c"}},
      {"a line spread over chunks", {"ab", "c", "d\nef", "\n"}, 100, {"abcd", "ef"}},
      {"a line longer than the limit comes in pieces, nothing dropped",
       {"abcdefghij\nxy\n"},
       4,
       {"abcd", "efgh", "ij", "xy"}},
      {"pieces also when the long line arrives in chunks",
       {"abc", "def", "ghi"},
       4,
       {"abcd", "efgh", "i"}},
      {"no data, no line", {}, 100, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run::LineSplitter splitter(c.max_line);
    std::vector<std::string> got;
    // Copies the view into a string at once, since a view does not own its characters and the
    // comparison comes after all feeding.
    auto sink = [&](std::string_view l) { got.emplace_back(l); };
    for (const auto& chunk : c.chunks) splitter.feed(chunk, sink);
    splitter.finish(sink);
    EXPECT_EQ(got, c.lines);
  }
}

}  // namespace
