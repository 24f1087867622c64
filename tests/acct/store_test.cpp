#include "acct/store.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "acct/commands.hpp"
#include "fake_keychain.hpp"

namespace {

using acct::Account;
using acct_test::StoreTest;

Account make(std::string name, std::string kind = "git", std::string secret = "") {
  Account a;
  a.name = std::move(name);
  a.kind = std::move(kind);
  a.secret = std::move(secret);
  return a;
}

std::vector<std::string> names(const std::vector<Account>& accounts) {
  std::vector<std::string> out;
  for (const auto& a : accounts) out.push_back(a.name);
  return out;
}

TEST_F(StoreTest, RefusedSavesChangeNeitherFileNorKeychain) {
  ASSERT_TRUE(acct::save(make("a", "git", "sec-a"), std::nullopt).ok());
  const std::string before = testkit::read(accounts_file());
  Account blank_var = make("k", "apikey", "key-value");
  blank_var.fields["var"] = " \t";
  struct Case {
    Account account;
    std::optional<std::string> old_name;
    std::string error;
  } cases[] = {
      {make("  ", "git", "s1234"), std::nullopt, "名字不能为空"},
      {make("\u3000", "git"), std::nullopt, "名字不能为空"},
      {make("b", "ftp", "s1234"), std::nullopt, "类型不对"},
      {make("b", "Git"), std::nullopt, "类型不对"},
      {make("a", "svn", "other"), std::nullopt, "已有同名账号"},
      {make("k", "apikey", "key-value"), std::nullopt, "API 密钥要填变量名，例如 GEMINI_API_KEY"},
      {blank_var, std::nullopt, "API 密钥要填变量名，例如 GEMINI_API_KEY"},
  };
  for (const auto& c : cases) {
    auto st = acct::save(c.account, c.old_name);
    ASSERT_FALSE(st.ok()) << c.account.name;
    EXPECT_EQ(st.error(), c.error) << c.account.name;
    EXPECT_EQ(testkit::read(accounts_file()), before);
    EXPECT_EQ(keys.items, (std::map<std::string, std::string>{{"a", "sec-a"}}));
  }
}

TEST_F(StoreTest, NamesSharingAVariablePrefixAreRefusedNamingTheOther) {
  ASSERT_TRUE(acct::save(make("a b", "ssh", "pw-one"), std::nullopt).ok());
  ASSERT_TRUE(acct::save(make("公司", "svn"), std::nullopt).ok());
  struct Case {
    const char* what;
    Account account;
    std::optional<std::string> old_name;
    std::optional<std::string> error;  // none: saved
  };
  const std::vector<Case> cases = {
      {"a dash where the other has a blank", make("a-b", "ssh", "pw-two"), std::nullopt,
       "账号「a b」的环境变量名和它一样（WORKHAND_A_B），请换个名字"},
      {"other letter case", make("A B", "svn"), std::nullopt,
       "账号「a b」的环境变量名和它一样（WORKHAND_A_B），请换个名字"},
      {"two other non-ASCII characters", make("家里", "custom"), std::nullopt,
       "账号「公司」的环境变量名和它一样（WORKHAND___），请换个名字"},
      {"a rename onto the other's prefix", make("__", "git"), std::string("公司"), std::nullopt},
      {"editing an account under its own name", make("a b", "ssh"), std::string("a b"),
       std::nullopt},
      {"a name of its own", make("a_c", "ssh"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = testkit::read(accounts_file());
    auto st = acct::save(c.account, c.old_name);
    if (c.error) {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error(), *c.error);
      EXPECT_EQ(testkit::read(accounts_file()), before);
    } else {
      EXPECT_TRUE(st.ok()) << st.error();
    }
  }
  EXPECT_EQ(names(acct::list()), (std::vector<std::string>{"__", "a b", "a_c"}));
  i18n::set("en");
  auto st = acct::save(make("a-b", "ssh"), std::nullopt);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(),
            "The account “a b” has the same environment variable names (WORKHAND_A_B). Choose "
            "another name.");
  i18n::set("zh");
}

TEST_F(StoreTest, MessagesFollowTheLanguage) {
  i18n::set("en");
  auto st = acct::save(make(" "), std::nullopt);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "Name can't be empty");
}

TEST_F(StoreTest, RenameOntoAnotherAccountIsRefusedAndKeepsBoth) {
  ASSERT_TRUE(acct::save(make("A", "git", "secret-a"), std::nullopt).ok());
  ASSERT_TRUE(acct::save(make("B", "git", "secret-b"), std::nullopt).ok());
  auto st = acct::save(make("B"), std::string("A"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "已有同名账号");
  EXPECT_EQ(names(acct::list()), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(keys.items["A"], "secret-a");
  EXPECT_EQ(keys.items["B"], "secret-b");
}

TEST_F(StoreTest, RenameWithEmptySecretCarriesTheSecretToTheNewName) {
  ASSERT_TRUE(acct::save(make("B", "svn"), std::nullopt).ok());
  ASSERT_TRUE(acct::save(make("D", "svn"), std::nullopt).ok());
  ASSERT_TRUE(acct::save(make("A", "git", "tok-A"), std::nullopt).ok());
  ASSERT_TRUE(acct::save(make("C"), std::string("A")).ok());
  EXPECT_EQ(keys.items, (std::map<std::string, std::string>{{"C", "tok-A"}}));
  const auto stored = acct::list();
  EXPECT_EQ(names(stored), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_TRUE(stored[1].has_secret);
}

TEST_F(StoreTest, EditingKeepsNameAndSecretWhenSecretLeftEmpty) {
  ASSERT_TRUE(acct::save(make("a", "git", "tok-1"), std::nullopt).ok());
  ASSERT_TRUE(acct::save(make("never", "svn"), std::nullopt).ok());
  Account edit = make("a");
  edit.purpose = "发布";
  ASSERT_TRUE(acct::save(edit, std::string("a")).ok());
  ASSERT_TRUE(acct::save(make("never", "svn"), std::string("never")).ok());
  const auto stored = acct::list();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].purpose, "发布");
  EXPECT_TRUE(stored[0].has_secret);
  EXPECT_EQ(keys.items["a"], "tok-1");
  EXPECT_FALSE(stored[1].has_secret) << "no secret was ever stored";
  // A new secret replaces the old one.
  ASSERT_TRUE(acct::save(make("a", "git", "tok-2"), std::string("a")).ok());
  EXPECT_EQ(keys.items["a"], "tok-2");
}

TEST_F(StoreTest, FileIsSortedPrettyPrivateAndNeverHoldsSecrets) {
  Account b = make("b", "ssh", "pw-b");
  b.fields = {{"user", "u"}, {"port", "2222"}, {"host", "h"}};
  ASSERT_TRUE(acct::save(b, std::nullopt).ok());
  ASSERT_TRUE(acct::save(make("a", "custom"), std::nullopt).ok());
  EXPECT_EQ(testkit::read(accounts_file()),
            "[\n"
            "  {\n"
            "    \"name\": \"a\",\n"
            "    \"kind\": \"custom\",\n"
            "    \"purpose\": \"\",\n"
            "    \"fields\": {},\n"
            "    \"has_secret\": false\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"b\",\n"
            "    \"kind\": \"ssh\",\n"
            "    \"purpose\": \"\",\n"
            "    \"fields\": {\n"
            "      \"host\": \"h\",\n"
            "      \"port\": \"2222\",\n"
            "      \"user\": \"u\"\n"
            "    },\n"
            "    \"has_secret\": true\n"
            "  }\n"
            "]");
  struct stat st {};
  ASSERT_EQ(::stat(accounts_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StoreTest, ListAccountsNeverReturnsASecretWhateverTheFileHolds) {
  testkit::write(accounts_file(),
                 R"([{"name":"x","kind":"git","purpose":"","secret":"leak-me","extra":1}])");
  const util::Json listed = acct::list_accounts();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].contains("secret"));
  EXPECT_EQ(listed.dump().find("leak-me"), std::string::npos);
}

TEST_F(StoreTest, KeychainWriteFailureLeavesFileAsItWas) {
  ASSERT_TRUE(acct::save(make("a", "git", "tok-1"), std::nullopt).ok());
  const std::string before = testkit::read(accounts_file());
  keys.fail_set = true;
  auto st = acct::save(make("b", "git", "tok-2"), std::nullopt);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "写入钥匙串失败：set refused");
  st = acct::save(make("c", "git", "tok-3"), std::string("a"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(testkit::read(accounts_file()), before);
  EXPECT_EQ(keys.items, (std::map<std::string, std::string>{{"a", "tok-1"}}))
      << "a failed rename never costs the old secret";
}

TEST_F(StoreTest, MissingKeychainModuleFailsSavesWithSecretsOnly) {
  acct::set_keychain(nullptr);  // the test program's folder has no keychain module
  auto st = acct::save(make("a", "git", "tok-1"), std::nullopt);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().rfind("钥匙串打不开：", 0), 0u) << st.error();
  EXPECT_GT(st.error().size(), std::string("钥匙串打不开：").size()) << "carries the reason";
  EXPECT_EQ(testkit::read(accounts_file()), "<missing>");
  EXPECT_TRUE(acct::save(make("a"), std::nullopt).ok()) << "nothing to store, nothing to open";
  EXPECT_TRUE(acct::remove("a").ok());
  EXPECT_EQ(acct::secret_of("a"), std::nullopt);
}

TEST_F(StoreTest, UnreadableSecretCountsAsNone) {
  keys.items["a"] = "tok-1";
  keys.fail_get = true;
  EXPECT_EQ(acct::secret_of("a"), std::nullopt);
  ASSERT_TRUE(acct::save(make("a"), std::nullopt).ok());
  EXPECT_FALSE(acct::list()[0].has_secret);
}

// Owns a file size limit below the accounts file's size while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = saved_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(StoreTest, RenameKeepsOldKeychainItemWhenTheFileCannotBeWritten) {
  ASSERT_TRUE(acct::save(make("A", "git", "tok-A"), std::nullopt).ok());
  const std::string before = testkit::read(accounts_file());
  util::Status st;
  {
    FileSizeLimit limit(16);
    st = acct::save(make("C"), std::string("A"));
  }
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "File too large");
  EXPECT_EQ(testkit::read(accounts_file()), before);
  EXPECT_EQ(keys.items["A"], "tok-A") << "the file still names A";
}

TEST_F(StoreTest, DeleteRemovesEntryAndItemAndIgnoresKeychainErrors) {
  ASSERT_TRUE(acct::save(make("a", "git", "tok-a"), std::nullopt).ok());
  ASSERT_TRUE(acct::save(make("b", "git", "tok-b"), std::nullopt).ok());
  ASSERT_TRUE(acct::remove("a").ok());
  EXPECT_EQ(names(acct::list()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(keys.items.count("a"), 0u);
  const std::string before = testkit::read(accounts_file());
  ASSERT_TRUE(acct::delete_account("no such").ok());
  EXPECT_EQ(testkit::read(accounts_file()), before);
  keys.fail_remove = true;
  ASSERT_TRUE(acct::remove("b").ok());
  EXPECT_EQ(testkit::read(accounts_file()), "[]");
}

TEST_F(StoreTest, HandEditedFilesReadAsWholeOrNotAtAll) {
  const std::string ok_entry = R"({"name":"a","kind":"git","purpose":"p"})";
  struct Case {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"[" + ok_entry + "]", {"a"}},
      {"\xEF\xBB\xBF[" + ok_entry + "]", {"a"}},
      {"[\r\n" + ok_entry + "\r\n]\r\n", {"a"}},
      {"[" + ok_entry + "," + ok_entry + "]", {"a", "a"}},
      {R"([{"name":"z","kind":"zip","purpose":"","fields":{},"has_secret":true}])", {"z"}},
      {"", {}},
      {"{}", {}},
      {"[1]", {}},
      {"[" + ok_entry + R"(,{"name":"b","kind":"git"}])", {}},
      {R"([{"name":7,"kind":"git","purpose":""}])", {}},
      {R"([{"name":"a","kind":"git","purpose":"","fields":{"url":3}}])", {}},
      {R"([{"name":"a","kind":"git","purpose":"","fields":[]}])", {}},
      {R"([{"name":"a","kind":"git","purpose":"","has_secret":"yes"}])", {}},
      {"[{\"name\":\"\xFF\",\"kind\":\"git\",\"purpose\":\"\"}]", {}},
      {"[" + ok_entry, {}},
      {std::string(100000, '[') + std::string(100000, ']'), {}},
  };
  for (const auto& c : cases) {
    testkit::write(accounts_file(), c.text);
    EXPECT_EQ(names(acct::list()), c.names) << c.text;
  }
}

TEST_F(StoreTest, SaveRemovesEveryDuplicateOfTheEditedName) {
  testkit::write(accounts_file(), R"([{"name":"a","kind":"git","purpose":"1"},
    {"name":"a","kind":"svn","purpose":"2"}])");
  Account a = make("a", "svn");
  a.purpose = "3";
  ASSERT_TRUE(acct::save(a, std::string("a")).ok());
  const auto stored = acct::list();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].purpose, "3");
}

TEST_F(StoreTest, UnparsableFileIsSetAsideBeforeItIsReplaced) {
  const std::string broken = R"([{"name":"precious","kind":"git","purpose":3}])";
  testkit::write(accounts_file(), broken);
  ASSERT_TRUE(acct::save(make("new"), std::nullopt).ok());
  EXPECT_EQ(names(acct::list()), (std::vector<std::string>{"new"}));
  std::vector<std::filesystem::path> aside;
  for (const auto& e : std::filesystem::directory_iterator(accounts_file().parent_path()))
    if (e.path().filename().string().rfind("accounts.json.broken-", 0) == 0)
      aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testkit::read(aside[0]), broken);
  // A second broken file in the same second gets a name of its own.
  testkit::write(accounts_file(), "garbage");
  ASSERT_TRUE(acct::remove("new").ok());
  size_t count = 0;
  for (const auto& e : std::filesystem::directory_iterator(accounts_file().parent_path()))
    count += e.path().filename().string().rfind("accounts.json.broken-", 0) == 0;
  EXPECT_EQ(count, 2u);
}

TEST_F(StoreTest, FolderInPlaceOfTheFileIsAnErrorNotAVictim) {
  std::filesystem::create_directories(accounts_file() / "inside");
  EXPECT_TRUE(acct::list().empty());
  auto st = acct::save(make("a"), std::nullopt);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(accounts_file() / "inside"));
}

TEST_F(StoreTest, SaveAccountCommandDecodesTheAccount) {
  auto st = acct::save_account(util::Json{{"name", "n"}, {"kind", "git"}}, std::nullopt);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("purpose"), std::string::npos);
  ASSERT_TRUE(acct::save_account(
                  util::Json{{"name", "n"}, {"kind", "git"}, {"purpose", ""}, {"secret", "tok-n"}},
                  std::nullopt)
                  .ok());
  EXPECT_EQ(keys.items["n"], "tok-n");
  const util::Json listed = acct::list_accounts();
  EXPECT_EQ(listed,
            util::Json::parse(
                R"([{"name":"n","kind":"git","purpose":"","fields":{},"has_secret":true}])"));
}

}  // namespace
