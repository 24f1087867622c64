// Handing a path to the desktop's opener: what the opener is given.
#include "platform/open.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "testkit/own_vars.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(OpenDetachedTest, TheOpenerNeverInheritsThisProgramsOwnVariables) {
  testkit::TempDir dir;
  const fs::path seen = dir / "env";
  // The stand-in opener writes its environment whole, then renames it into place.
  testkit::write(dir / "bin" / "xdg-open", "#!/bin/sh\nenv > " + seen.string() + ".part\nmv " +
                                               seen.string() + ".part " + seen.string() + "\n");
  ::chmod((dir / "bin" / "xdg-open").c_str(), 0755);
  apptest::ScopedEnv env;
  env.set("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  {
    const apptest::OwnVars vars;
    ASSERT_TRUE(platform::open_detached("/tmp").ok());
  }
  while (!fs::exists(seen)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  apptest::expect_child_env(testkit::read(seen));
}

}  // namespace
