#pragma once
// An in-memory keychain for the store's tests, with switchable failures, and a
// fixture that points the accounts file into a fresh folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "acct/keychain.hpp"
#include "i18n/i18n.hpp"
#include "testkit/temp_dir.hpp"

namespace acct_test {

class FakeKeychain : public acct::Keychain {
 public:
  std::map<std::string, std::string> items;
  bool fail_get = false;
  bool fail_set = false;
  bool fail_remove = false;
  /// Called at every read, before it is answered (tests act "while the
  /// accounts are read").
  std::function<void()> on_get;

  util::Result<std::optional<std::string>> get(const std::string& account) override {
    if (on_get) on_get();
    if (fail_get) return util::fail("get refused");
    auto it = items.find(account);
    if (it == items.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  util::Status set(const std::string& account, const std::string& secret) override {
    if (fail_set) return util::fail("set refused");
    items[account] = secret;
    return {};
  }
  util::Status remove(const std::string& account) override {
    if (fail_remove) return util::fail("remove refused");
    items.erase(account);
    return {};
  }
};

/// Accounts file under a fresh data folder, the fake keychain in force,
/// messages in Chinese.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    acct::set_keychain(&keys);
    i18n::set("zh");
  }
  void TearDown() override { acct::set_keychain(nullptr); }

  std::filesystem::path accounts_file() const { return dir / "data/workhand/accounts.json"; }

  testkit::TempDir dir;
  FakeKeychain keys;
};

}  // namespace acct_test
