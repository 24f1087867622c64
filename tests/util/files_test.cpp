/*
 * Exercises the file helpers and the RFC 3339 clock functions against real folders, links, pipes
 * and system limits. A test sets up its state with testkit's own read and write, calls the helper,
 * then looks at both the result and the folder, because a stray temporary file or a changed
 * neighbour would not show in the result. One test lowers the process's file-size limit and
 * another sets its time zone; both take the setting away before they end, since other tests may
 * run in the same process.
 */
#include "util/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "testkit/temp_dir.hpp"
#include "util/append_file.hpp"
#include "util/clock.hpp"

namespace {

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  testkit::TempDir dir;
  const auto target = dir / "a.md";
  ASSERT_TRUE(util::write_file_atomic(target, "one").ok());
  ::chmod(target.c_str(), 0600);
  // The second write meets an existing file whose mode was narrowed to 0600. A replacement made
  // through a new file would get a mode of its own unless the old one is carried over.
  ASSERT_TRUE(util::write_file_atomic(target, "two").ok());
  EXPECT_EQ(testkit::read(target), "two");
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "an existing file keeps its permissions";
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // One entry means the target itself and nothing beside it; a leftover under whatever name would
  // raise the count.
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
  // Parent folders are not created here, unlike in testkit::write, so a missing one is an error.
  EXPECT_FALSE(util::write_file_atomic(dir / "no/such/dir/x", "x").ok());
  EXPECT_FALSE(util::write_file_atomic(dir.path(), "x").ok()) << "a folder is never replaced";
}

TEST(Files, FileKeptOpenAppendsEveryPieceAfterWhatOthersWrote) {
  testkit::TempDir dir;
  const auto log = dir / "run.jsonl";
  testkit::write(log, "first\n");
  auto file = util::AppendFile::open(log);
  ASSERT_TRUE(file.ok()) << file.error();
  ASSERT_TRUE(file->append("line", "\n").ok());
  // A second writer adds a line while the first handle stays open. The next append must land after
  // it, so the handle may not go on from an offset it remembers.
  ASSERT_TRUE(util::append_file(log, "other writer\n").ok());
  ASSERT_TRUE(file->append(std::string(200000, 'x'), "\n").ok());
  // An empty piece succeeds and leaves no trace: in the expected text "last" follows directly on
  // the long line's line feed.
  ASSERT_TRUE(file->append("", "").ok());
  ASSERT_TRUE(file->append("last\n").ok());
  EXPECT_EQ(testkit::read(log),
            "first\nline\nother writer\n" + std::string(200000, 'x') + "\nlast\n");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(util::AppendFile::open(dir / "pipe").ok()) << "a pipe, never waited on";
  EXPECT_FALSE(util::AppendFile::open(dir.path()).ok()) << "a folder";
}

TEST(Files, WholeFileReadsRefuseFilesOverTheLimit) {
  // Sparse files: their size costs no disk. Reading one whole must cost no memory either.
  struct Case {
    // Size in bytes, compared with the limit itself and one byte more: the limit is still
    // readable, the next byte is not.
    uint64_t size;
    bool readable;
  } cases[] = {
      {0, true},
      {util::MAX_WHOLE_FILE, true},
      {util::MAX_WHOLE_FILE + 1, false},
      {uint64_t{200} << 30, false},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir / ("big-" + std::to_string(c.size) + ".md");
    testkit::write(path, "");
    // Growing the empty file with truncate gives it the wanted size without writing data, which is
    // what makes the 200 GiB case possible.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    const auto text = util::read_file(path);
    EXPECT_EQ(text.ok(), c.readable) << c.size;
    if (text) {
      EXPECT_EQ(text->size(), c.size);
    } else {
      // The exact text matters: running out of memory on the largest file would be a failure too,
      // but not this one.
      EXPECT_EQ(text.error(), "File too large");
    }
  }
}

// How many entries a folder holds, hidden ones included.
size_t entry_count(const std::filesystem::path& folder) {
  // directory_iterator leaves out "." and "..", so an empty folder counts as 0.
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(Files, WritesTakeEveryFileNameTheSystemAllows) {
  // The longest names a file system takes (255 bytes): the temporary file must not
  // need room for a suffix.
  const std::string names[] = {repeat("任", 81) + ".md", repeat("a", 255),
                               repeat("任", 84) + "abc"};
  // "任" takes three bytes in UTF-8: 81 of them and ".md" make 246 bytes, 84 and "abc" make 255,
  // the same as 255 times "a".
  for (const std::string& name : names) {
    testkit::TempDir dir;
    EXPECT_TRUE(util::write_file_atomic(dir / name, "one").ok()) << name.size();
    EXPECT_TRUE(util::write_file_atomic(dir / name, "two").ok()) << name.size();
    EXPECT_EQ(testkit::read(dir / name), "two");
    // Swaps the last byte for "z", which keeps the length. The names end in ASCII, so no character
    // is cut.
    const std::string other = name.substr(0, name.size() - 1) + "z";
    const auto added = util::write_file_new(dir / other, "new");
    // The result has two layers: ok() says that no error occurred, the value inside whether the
    // file was created.
    EXPECT_TRUE(added.ok() && *added) << name.size();
    EXPECT_EQ(entry_count(dir.path()), 2u) << "no temporary file stays";
  }
}

TEST(Files, NewFilesAndMovesNeverReplaceAnEntry) {
  // Whatever stands at the target (made by the agent a moment earlier) stays.
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path&);
  } cases[] = {
      {"file", [](const std::filesystem::path& p) { testkit::write(p, "theirs"); }},
      {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      {"dangling link",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("gone", p); }},
  };
  // An occupied target is no error: both calls succeed and carry false. A caller that looks at
  // ok() alone would take the refusal for a finished write or move.
  for (const auto& c : cases) {
    testkit::TempDir dir;
    const auto target = dir / "b.md";
    c.make(target);
    const auto write = util::write_file_new(target, "ours");
    ASSERT_TRUE(write.ok()) << c.what << ": " << write.error();
    EXPECT_FALSE(*write) << c.what;
    testkit::write(dir / "a.md", "ours");
    const auto move = util::move_new(dir / "a.md", target);
    ASSERT_TRUE(move.ok()) << c.what << ": " << move.error();
    EXPECT_FALSE(*move) << c.what;
    // A refused move leaves its source where it was, so the text is not lost.
    EXPECT_EQ(testkit::read(dir / "a.md"), "ours") << c.what;
    // For the dangling link this holds only if the entry itself is looked at, as following the
    // link leads to nothing.
    EXPECT_TRUE(util::entry_exists(target)) << c.what;
    if (std::string(c.what) == "file") {
      EXPECT_EQ(testkit::read(target), "theirs");
    }
    EXPECT_EQ(entry_count(dir.path()), 2u) << c.what << ": no temporary file stays";
  }
  // The counterpart with a free target: the value is true, the text is at the new name and the old
  // name is gone.
  testkit::TempDir dir;
  testkit::write(dir / "a.md", "ours");
  const auto moved = util::move_new(dir / "a.md", dir / "c.md");
  ASSERT_TRUE(moved.ok() && *moved);
  EXPECT_EQ(testkit::read(dir / "c.md"), "ours");
  EXPECT_FALSE(util::entry_exists(dir / "a.md"));
}

TEST(Files, AFailedWriteLeavesNoTemporaryFile) {
  // The file-size limit makes the write itself fail half way.
  testkit::TempDir dir;
  testkit::write(dir / "a.md", "old");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Once it is ignored, the write over the limit returns an
  // error that the helper can report.
  auto* const previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Just the soft limit drops, to 4 bytes; the hard limit stays, so the old value can be set again
  // without privileges.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto replaced = util::write_file_atomic(dir / "a.md", "longer than four bytes");
  const auto added = util::write_file_new(dir / "b.md", "longer than four bytes");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  // The checks wait until the limit is restored, because it holds for the whole process and would
  // also hit a report written to a file.
  EXPECT_FALSE(replaced.ok());
  EXPECT_FALSE(added.ok());
  EXPECT_EQ(testkit::read(dir / "a.md"), "old");
  // The one entry is the old a.md: neither b.md nor a half-written temporary file is left.
  EXPECT_EQ(entry_count(dir.path()), 1u);
}

// The agent can plant a link (or a second name of a file) where ferrule appends
// or writes, pointing outside the workspace: nothing may reach the file outside.
TEST(Files, WritesNeverReachAFileThroughALinkPlantedInItsPlace) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    void (*plant)(const fs::path& outside, const fs::path& at);
  } cases[] = {
      {"link",
       [](const fs::path& outside, const fs::path& at) { fs::create_symlink(outside, at); }},
      {"dangling link",
       [](const fs::path& outside, const fs::path& at) {
         // The outside file goes first, so that the link points at a name an append could create
         // there.
         fs::remove(outside);
         fs::create_symlink(outside, at);
       }},
      {"hard link",
       [](const fs::path& outside, const fs::path& at) { fs::create_hard_link(outside, at); }},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    const fs::path outside = dir / "outside" / "profile";
    const fs::path at = dir / "ws" / "runs.jsonl";
    testkit::write(outside, "mine\n");
    fs::create_directories(at.parent_path());
    c.plant(outside, at);
    // Taken after planting, since the dangling case removes the outside file. From here on its
    // presence must not change in either direction.
    const bool existed = fs::exists(outside);

    // Appending has to refuse, as it would write into the very file the planted entry leads to.
    // The atomic write further down may succeed, because it puts a new file in the entry's place.
    EXPECT_FALSE(util::append_file(at, "planted\n").ok()) << c.what;
    EXPECT_FALSE(util::AppendFile::open(at).ok()) << c.what;
    EXPECT_EQ(fs::exists(outside), existed) << c.what;
    if (existed) {
      EXPECT_EQ(testkit::read(outside), "mine\n") << c.what;
    }

    ASSERT_TRUE(util::write_file_atomic(at, "ours\n", 0600).ok()) << c.what;
    EXPECT_EQ(fs::exists(outside), existed) << c.what;
    if (existed) {
      EXPECT_EQ(testkit::read(outside), "mine\n") << c.what;
    }
    EXPECT_FALSE(fs::is_symlink(at)) << c.what << ": the link itself is replaced";
    EXPECT_EQ(testkit::read(at), "ours\n") << c.what;
    struct stat st {};
    // lstat describes the entry itself, where stat would follow a link that was left standing.
    ASSERT_EQ(::lstat(at.c_str(), &st), 0);
    // The hard link is left out: it is an ordinary existing file, and such a file keeps its
    // permissions when it is replaced, as the first test shows.
    if (std::string(c.what) != "hard link") {
      EXPECT_EQ(st.st_mode & 0077, 0u) << c.what << ": a link lends no permissions";
    }
  }
}

TEST(Files, EntryExistsSeesEveryKindOfEntry) {
  testkit::TempDir dir;
  testkit::write(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink("gone", dir / "link");
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {{"file", true}, {"folder", true}, {"link", true}, {"missing", false}};
  // "link" points to nothing and still counts as an entry.
  for (const auto& c : cases) EXPECT_EQ(util::entry_exists(dir / c.name), c.exists) << c.name;
}

TEST(Clock, Rfc3339RoundTripsWithOffsetAndFraction) {
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  // With the zone set to UTC+8, 01:30:05.123 UTC must come out as 09:30:05.123+08:00. The "Z" form
  // and the offset form name the same instant and must parse alike.
  const util::Instant t = util::Instant(std::chrono::milliseconds(1765675805123));
  const std::string text = util::rfc3339_local(t);
  EXPECT_EQ(text, "2025-12-14T09:30:05.123+08:00");
  EXPECT_EQ(util::parse_rfc3339(text), t);
  EXPECT_EQ(util::parse_rfc3339("2025-12-14T01:30:05.123Z"), t);
  // Whole seconds are written without a fraction, not as ".000".
  EXPECT_EQ(util::rfc3339_local(util::Instant(std::chrono::seconds(1765675805))),
            "2025-12-14T09:30:05+08:00");
  // Besides broken syntax the list holds a month 13, a 30 February, a time without offset, an
  // offset without colon, and well-formed dates in 1600, 2300 and 9999, which are refused as well.
  for (const char* bad : {"", "2025-12-14", "2025-13-01T00:00:00Z", "2025-02-30T00:00:00Z",
                          "2025-12-14T09:30:05", "2025-12-14T09:30:05+0800", "x025-12-14T09:30:05Z",
                          "2300-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "1600-01-01T00:00:00Z"})
    EXPECT_FALSE(util::parse_rfc3339(bad).has_value()) << bad;
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
