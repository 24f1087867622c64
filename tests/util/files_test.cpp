#include "util/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testkit/temp_dir.hpp"
#include "util/clock.hpp"

namespace {

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  testkit::TempDir dir;
  const auto target = dir / "a.md";
  ASSERT_TRUE(util::write_file_atomic(target, "one").ok());
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(util::write_file_atomic(target, "two").ok());
  EXPECT_EQ(testkit::read(target), "two");
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "an existing file keeps its permissions";
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(Files, ErrorsCarryTheSystemText) {
  testkit::TempDir dir;
  auto missing = util::read_file(dir / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto folder = util::read_file(dir.path());
  ASSERT_FALSE(folder.ok());
  // A named pipe (a hand-made or agent-made "x.md") is an error, not a wait for a writer.
  ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);
  EXPECT_FALSE(util::read_file(dir / "pipe.md").ok());
  EXPECT_FALSE(util::read_file_prefix(dir / "pipe.md", 10).ok());
  EXPECT_FALSE(util::append_file(dir / "pipe.md", "x", 0600).ok());
  EXPECT_FALSE(util::write_file_atomic(dir / "no/such/dir/x", "x").ok());
  EXPECT_FALSE(util::write_file_atomic(dir.path(), "x").ok()) << "a folder is never replaced";
}

TEST(Clock, Rfc3339RoundTripsWithOffsetAndFraction) {
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  const util::Instant t = util::Instant(std::chrono::milliseconds(1765675805123));
  const std::string text = util::rfc3339_local(t);
  EXPECT_EQ(text, "2025-12-14T09:30:05.123+08:00");
  EXPECT_EQ(util::parse_rfc3339(text), t);
  EXPECT_EQ(util::parse_rfc3339("2025-12-14T01:30:05.123Z"), t);
  EXPECT_EQ(util::rfc3339_local(util::Instant(std::chrono::seconds(1765675805))),
            "2025-12-14T09:30:05+08:00");
  for (const char* bad : {"", "2025-12-14", "2025-13-01T00:00:00Z", "2025-02-30T00:00:00Z",
                          "2025-12-14T09:30:05", "2025-12-14T09:30:05+0800", "x025-12-14T09:30:05Z",
                          "2300-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "1600-01-01T00:00:00Z"})
    EXPECT_FALSE(util::parse_rfc3339(bad).has_value()) << bad;
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
