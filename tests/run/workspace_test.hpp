#pragma once
// Base of the tests that run agents: a fresh workspace, the accounts file in a
// fresh data folder, the in-memory keychain, messages in Chinese, and the
// test-scale minute restored afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "acct/fake_keychain.hpp"
#include "acct/store.hpp"
#include "app/app.hpp"
#include "i18n/i18n.hpp"
#include "proc/time_limit.hpp"
#include "testkit/temp_dir.hpp"
#include "ws/layout.hpp"

namespace run_test {

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    acct::set_keychain(&keys_);
    i18n::set("zh");
    root_ = dir_ / "ws";
    ASSERT_TRUE(ws::ensure(root_).ok());
  }
  void TearDown() override {
    acct::set_keychain(nullptr);
    i18n::set("zh");
    run::set_limit_minute_for_tests(std::chrono::minutes(1));
  }

  /// An executable stand-in for the agent at bin/claude running `script`.
  std::filesystem::path stand_in(const std::string& script) {
    std::filesystem::path path = dir_ / "bin" / "claude";
    testkit::write(path, "#!/bin/sh\n" + script + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  /// Saves an ssh account `name` whose secret is a private key, so that every
  /// agent start writes a key file for it.
  static bool save_ssh_key_account(const std::string& name) {
    const acct::Account account{
        name,
        "ssh",
        "",
        {{"host", "h"}},
        "-----BEGIN OPENSSH PRIVATE KEY-----\nk\n-----END OPENSSH PRIVATE KEY-----",
        false};
    return acct::save(account, std::nullopt).ok();
  }

  /// State on this workspace with a short search path and the given agent.
  app::App make_app(std::optional<std::filesystem::path> claude, bool paused = false) {
    app::Inner inner;
    inner.root = root_;
    inner.paused = paused;
    inner.path = "/usr/bin:/bin";
    inner.claude = std::move(claude);
    return app::App(std::move(inner));
  }

  testkit::TempDir dir_;
  acct_test::FakeKeychain keys_;
  std::filesystem::path root_;
};

}  // namespace run_test
