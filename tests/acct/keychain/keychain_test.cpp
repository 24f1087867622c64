// Runs against a real Secret Service: a private GNOME Keyring started by
// with_keyring.sh, or (KeychainUnreachable) a session bus that is not there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "acct/env.hpp"
#include "acct/keychain.hpp"
#include "acct/store.hpp"
#include "i18n/i18n.hpp"
#include "testkit/temp_dir.hpp"

namespace {

acct::Account make(std::string name, std::string secret) {
  acct::Account a;
  a.name = std::move(name);
  a.kind = "apikey";
  a.fields["var"] = "TOKEN";
  a.secret = std::move(secret);
  return a;
}

class Keychain : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    i18n::set("zh");
    auto k = acct::keychain();  // the module beside this program
    ASSERT_TRUE(k.ok()) << k.error();
    keys = *k;
  }
  testkit::TempDir dir;
  acct::Keychain* keys = nullptr;
};

TEST_F(Keychain, SecretsComeBackByteForByte) {
  const std::string secrets[] = {
      "plain-token",
      std::string("nul\0inside", 10),
      "line one\nline two\r\n",
      "quote \" backslash \\ tab \t",
      "密码🔑",
      std::string(70000, 'k'),
  };
  for (const auto& s : secrets) {
    ASSERT_TRUE(keys->set("acc", s).ok());
    auto got = keys->get("acc");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, std::optional<std::string>(s));
  }
  ASSERT_TRUE(keys->remove("acc").ok());
  EXPECT_EQ(*keys->get("acc"), std::nullopt);
  EXPECT_TRUE(keys->remove("acc").ok()) << "a missing item is no error";
  EXPECT_FALSE(keys->set(std::string("a\0b", 3), "x").ok()) << "would reach the item of \"a\"";
}

TEST_F(Keychain, ItemsAreKeyedByServiceAndExactName) {
  auto other = acct::load_keychain_module(KEYCHAIN_MODULE, "dev.ferrule.other");
  ASSERT_TRUE(other.ok()) << other.error();
  ASSERT_TRUE(keys->set("shared", "mine-1").ok());
  ASSERT_TRUE((*other)->set("shared", "theirs-1").ok());
  ASSERT_TRUE(keys->set("Shared", "mine-2").ok());
  EXPECT_EQ(*keys->get("shared"), std::optional<std::string>("mine-1"));
  EXPECT_EQ(*keys->get("Shared"), std::optional<std::string>("mine-2"));
  EXPECT_EQ(*(*other)->get("shared"), std::optional<std::string>("theirs-1"));
  ASSERT_TRUE(keys->remove("shared").ok());
  EXPECT_EQ(*(*other)->get("shared"), std::optional<std::string>("theirs-1"));
}

TEST_F(Keychain, StoreKeepsSecretsInTheKeychainAcrossRenameAndDelete) {
  ASSERT_TRUE(acct::save(make("A", "tok-A-123"), std::nullopt).ok());
  ASSERT_TRUE(acct::save(make("C", ""), std::string("A")).ok());
  EXPECT_EQ(acct::secret_of("C"), std::optional<std::string>("tok-A-123"));
  EXPECT_EQ(acct::secret_of("A"), std::nullopt);
  ASSERT_EQ(acct::list().size(), 1u);
  EXPECT_TRUE(acct::list()[0].has_secret);

  const acct::Env env = acct::env_for_run("/f", dir.path());
  EXPECT_EQ(env.vars, (std::vector<std::pair<std::string, std::string>>{{"TOKEN", "tok-A-123"}}));
  EXPECT_EQ(env.secrets, std::vector<std::string>{"tok-A-123"});

  ASSERT_TRUE(acct::remove("C").ok());
  EXPECT_EQ(acct::secret_of("C"), std::nullopt);
}

// Run with DBUS_SESSION_BUS_ADDRESS naming a socket that does not exist.
TEST(KeychainUnreachable, SavingASecretFailsWithTheKeychainTextAndWritesNothing) {
  testkit::TempDir dir;
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  i18n::set("zh");
  auto st = acct::save(make("A", "tok-A-123"), std::nullopt);
  ASSERT_FALSE(st.ok());
  const std::string prefix = "写入钥匙串失败：";
  EXPECT_EQ(st.error().rfind(prefix, 0), 0u) << st.error();
  EXPECT_GT(st.error().size(), prefix.size());
  EXPECT_TRUE(acct::list().empty());
  EXPECT_FALSE(std::filesystem::exists(acct::file()));
  EXPECT_EQ(acct::secret_of("A"), std::nullopt);
  EXPECT_TRUE(acct::remove("A").ok()) << "keychain errors never fail a delete";
  // Settings can say so before anything is typed, in the keyring's own words,
  // and nothing went to a secrets file instead.
  const util::Status answers = acct::probe_keyring();
  ASSERT_FALSE(answers.ok());
  EXPECT_FALSE(answers.error().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "data/workhand/secrets.json"));
}

TEST_F(Keychain, ProbeFindsTheKeyringAnswering) { EXPECT_TRUE(acct::probe_keyring().ok()); }

}  // namespace
