#include "run/stream_push.hpp"

#include <gtest/gtest.h>

#include "history/steps_log.hpp"
#include "testkit/temp_dir.hpp"

namespace {

app::App app_with_runs(std::vector<uint64_t> ids) {
  app::Inner inner;
  for (const uint64_t id : ids) {
    run::Run r;
    r.id = id;
    r.status = "running";
    inner.runs.push_back(r);
  }
  return app::App(std::move(inner));
}

TEST(PushStep, StepGoesToTheLogAndToItsRun) {
  testkit::TempDir dir;
  const auto log = dir / "run.jsonl";
  testkit::write(log, "{\"type\":\"system\"}\n");
  const app::App app = app_with_runs({7, 8});
  auto file = util::AppendFile::open(log);
  ASSERT_TRUE(file.ok());
  run::push_step(app, 8, {"09:00:01", "say", "hi\n\"x\""}, &*file);
  run::push_step(app, 8, {"09:00:02", "tool", "Bash\tls"}, &*file);
  EXPECT_EQ(testkit::read(log),
            "{\"type\":\"system\"}\n"
            "#workhand {\"t\":\"09:00:01\",\"kind\":\"say\",\"text\":\"hi\\n\\\"x\\\"\"}\n"
            "#workhand {\"t\":\"09:00:02\",\"kind\":\"tool\",\"text\":\"Bash\\tls\"}\n");
  const auto in = app.lock();
  EXPECT_TRUE(in->runs[0].steps.empty());
  ASSERT_EQ(in->runs[1].steps.size(), 2u);
  EXPECT_EQ(in->runs[1].steps[1].text, "Bash\tls");
  EXPECT_EQ(run::steps_from_log(log).size(), 2u);
}

TEST(PushStep, UnknownRunKeepsTheStepInTheLogOnly) {
  testkit::TempDir dir;
  const auto log = dir / "run.jsonl";
  const app::App app = app_with_runs({7});
  auto file = util::AppendFile::open(log);
  ASSERT_TRUE(file.ok());
  run::push_step(app, 9, {"09:00:01", "say", "hi"}, &*file);
  EXPECT_EQ(run::steps_from_log(log).size(), 1u);
  EXPECT_TRUE(app.lock()->runs[0].steps.empty());
}

TEST(PushStep, UnwritableLogStillKeepsTheStepInMemory) {
  testkit::TempDir dir;
  const app::App app = app_with_runs({7});
  // A log that could not be opened (a missing folder, a folder in its place).
  EXPECT_FALSE(util::AppendFile::open(dir / "missing/run.jsonl").ok());
  EXPECT_FALSE(util::AppendFile::open(dir.path()).ok());
  run::push_step(app, 7, {"09:00:01", "err", "boom"}, nullptr);
  run::push_step(app, 7, {"09:00:02", "done", "ok"}, nullptr);
  EXPECT_EQ(app.lock()->runs[0].steps.size(), 2u);
}

}  // namespace
