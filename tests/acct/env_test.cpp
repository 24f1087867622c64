#include "acct/env.hpp"

#include <gtest/gtest.h>

#include "acct/mask.hpp"
#include "fake_keychain.hpp"
#include "util/text.hpp"

namespace {

using acct_test::StoreTest;
using Vars = std::vector<std::pair<std::string, std::string>>;

class EnvTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::filesystem::create_directories(tmp);
  }
  // Writes the accounts file as given (sorted by the caller) and the secrets.
  void accounts(const std::string& json, std::map<std::string, std::string> secrets = {}) {
    testkit::write(accounts_file(), json);
    keys.items = std::move(secrets);
  }
  acct::Env build() { return acct::env_for_run("/opt/fer rule/bin/ferrule", tmp); }

  std::filesystem::path tmp = dir / "ws/.workhand/tmp";
};

const char* const HEADING = "\n# 可用账号（软件已放进环境变量，直接引用变量，不要打印值）\n";

TEST(EnvNames, PrefixMapsEveryCharacterToOne) {
  struct {
    const char* name;
    const char* prefix;
  } cases[] = {
      {"prod-db 1", "WORKHAND_PROD_DB_1"},
      {"公司 GitLab", "WORKHAND____GITLAB"},
      {"a_b__c", "WORKHAND_A_B__C"},
      {"Zz09", "WORKHAND_ZZ09"},
      {"é\xFF", "WORKHAND___"},
      {"", "WORKHAND_"},
  };
  for (const auto& c : cases) EXPECT_EQ(acct::var_prefix(c.name), c.prefix) << c.name;
}

TEST(EnvNames, HelperCommandQuotesThePathForTheShell) {
  EXPECT_EQ(acct::git_helper_command("/usr/bin/ferrule", 0), "!'/usr/bin/ferrule' --git-cred 0");
  EXPECT_EQ(acct::git_helper_command("/a b/it's/f", 12), "!'/a b/it'\\''s/f' --git-cred 12");
}

TEST_F(EnvTest, GitAccountsWithUrlAreNumberedInListOrder) {
  accounts(R"([
    {"name":"g1","kind":"git","purpose":"","fields":{"url":"https://h.example/a//","user":"u1"}},
    {"name":"g2","kind":"git","purpose":"","fields":{"url":"///","user":"u2"}},
    {"name":"g3","kind":"git","purpose":"发布","fields":{"url":"https://h.example/b"}}])",
           {{"g1", "tok-one"}, {"g2", "tok-two"}, {"g3", "tok-three"}});
  const acct::Env env = build();
  const Vars expected = {
      {"WORKHAND_GIT_0_URL", "https://h.example/a"},
      {"WORKHAND_GIT_0_USER", "u1"},
      {"WORKHAND_GIT_0_PASS", "tok-one"},
      {"GIT_CONFIG_KEY_0", "credential.https://h.example/a.helper"},
      {"GIT_CONFIG_VALUE_0", "!'/opt/fer rule/bin/ferrule' --git-cred 0"},
      {"WORKHAND_GIT_1_URL", "https://h.example/b"},
      {"WORKHAND_GIT_1_USER", ""},
      {"WORKHAND_GIT_1_PASS", "tok-three"},
      {"GIT_CONFIG_KEY_1", "credential.https://h.example/b.helper"},
      {"GIT_CONFIG_VALUE_1", "!'/opt/fer rule/bin/ferrule' --git-cred 1"},
      {"GIT_CONFIG_COUNT", "2"},
  };
  EXPECT_EQ(env.vars, expected);
  EXPECT_EQ(env.prompt, std::string(HEADING) +
                            "- g1（Git，https://h.example/a）：git 会自动用，不用管\n"
                            "- g3（Git，https://h.example/b）：git 会自动用，不用管，用途：发布\n");
  EXPECT_EQ(env.secrets, (std::vector<std::string>{"tok-three", "tok-one", "tok-two"}))
      << "a git account without URL still has its secret masked";
}

TEST_F(EnvTest, EveryKindGivesItsVariablesAndPromptLine) {
  accounts(R"([
    {"name":"gem","kind":"apikey","purpose":"翻译","fields":{"var":"GEMINI_API_KEY"}},
    {"name":"repo","kind":"svn","purpose":"","fields":{"url":"svn://s/r/","user":"su"}},
    {"name":"web 1","kind":"ssh","purpose":"部署","fields":{"host":"h1","user":"root"}},
    {"name":"x","kind":"custom","purpose":"","fields":{}}])",
           {{"gem", "gem-key-1"},
            {"repo", "svn-pass"},
            {"web 1", "ssh-pass"},
            {"x", "A=1\r\nB = two words \n=x\nno equals\n\n"}});
  const acct::Env env = build();
  const Vars expected = {
      {"GEMINI_API_KEY", "gem-key-1"},
      {"WORKHAND_REPO_URL", "svn://s/r/"},
      {"WORKHAND_REPO_USER", "su"},
      {"WORKHAND_REPO_PASS", "svn-pass"},
      {"WORKHAND_WEB_1_HOST", "h1"},
      {"WORKHAND_WEB_1_PORT", "22"},
      {"WORKHAND_WEB_1_USER", "root"},
      {"WORKHAND_WEB_1_PASS", "ssh-pass"},
      {"A", "1"},
      {"B", "two words"},
  };
  EXPECT_EQ(env.vars, expected);
  EXPECT_EQ(env.prompt,
            std::string(HEADING) +
                "- gem（API Key）：环境变量 $GEMINI_API_KEY，用途：翻译\n"
                "- repo（SVN，svn://s/r/）：用户名 $WORKHAND_REPO_USER，密码 $WORKHAND_REPO_PASS"
                "（svn 命令加 --username \"$WORKHAND_REPO_USER\" --password "
                "\"$WORKHAND_REPO_PASS\" --non-interactive）\n"
                "- web 1（SSH，h1）：主机 $WORKHAND_WEB_1_HOST，端口 $WORKHAND_WEB_1_PORT，"
                "用户 $WORKHAND_WEB_1_USER，密码 $WORKHAND_WEB_1_PASS（可用 sshpass -e，"
                "先 export SSHPASS=\"$WORKHAND_WEB_1_PASS\"）"
                "，用途：部署\n"
                "- x（自定义）：环境变量 $A、$B\n");
  EXPECT_EQ(env.secrets,
            (std::vector<std::string>{
                "A=1\r\nB = two words \n=x\nno equals\n\n", "A=1\r\nB = two words \n=x\nno equals",
                "B = two words", "gem-key-1", "no equals", "two words", "svn-pass", "ssh-pass"}))
      << "longest first, equal lengths in list order, the secret also trimmed and line by "
         "line, \"1\" and \"A=1\" too short to mask";
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "no key file for a password";
}

TEST_F(EnvTest, SshPrivateKeyGoesToAPrivateFileOnly) {
  const std::string key =
      "\n  -----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaA==\n-----END OPENSSH PRIVATE "
      "KEY-----\n\n";
  accounts(R"([{"name":"box","kind":"ssh","purpose":"","fields":{"host":"h","port":"2200"}}])",
           {{"box", key}});
  // A key file left readable by others, or a link to elsewhere, is replaced.
  testkit::write(dir / "elsewhere", "keep");
  std::filesystem::create_symlink(dir / "elsewhere", tmp / "ssh-BOX.key");
  const acct::Env env = build();
  const auto file = tmp / "ssh-BOX.key";
  const Vars expected = {{"WORKHAND_BOX_HOST", "h"},
                         {"WORKHAND_BOX_PORT", "2200"},
                         {"WORKHAND_BOX_USER", ""},
                         {"WORKHAND_BOX_KEY_FILE", file.native()}};
  EXPECT_EQ(env.vars, expected);
  EXPECT_NE(env.prompt.find("私钥文件 $WORKHAND_BOX_KEY_FILE（ssh -i）\n"), std::string::npos);
  EXPECT_EQ(
      testkit::read(file),
      "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaA==\n-----END OPENSSH PRIVATE KEY-----\n");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(testkit::read(dir / "elsewhere"), "keep");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  std::filesystem::permissions(file, std::filesystem::perms::all);
  (void)build();
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(EnvTest, KeyFileThatCannotBeWrittenIsStillNamed) {
  accounts(R"([{"name":"box","kind":"ssh","purpose":"","fields":{}}])",
           {{"box", "RSA PRIVATE KEY"}});
  const acct::Env env = acct::env_for_run("/f", dir / "missing-folder");
  ASSERT_EQ(env.vars.size(), 4u);
  EXPECT_EQ(env.vars[3],
            (std::pair<std::string, std::string>{"WORKHAND_BOX_KEY_FILE",
                                                 (dir / "missing-folder/ssh-BOX.key").native()}));
}

TEST_F(EnvTest, NothingToSayGivesAnEmptyPrompt) {
  struct Case {
    const char* file;
    size_t vars;
  } cases[] = {
      {"", 0},
      {"not json", 0},
      {"[]", 0},
      {R"([{"name":"g","kind":"git","purpose":"p","fields":{"url":"/"}}])", 0},
  };
  for (const auto& c : cases) {
    accounts(c.file, {{"g", "some-token"}});
    const acct::Env env = build();
    EXPECT_EQ(env.vars.size(), c.vars) << c.file;
    EXPECT_EQ(env.prompt, "") << c.file;
  }
}

TEST_F(EnvTest, UnreadableKeychainLeavesVariablesEmpty) {
  accounts(R"([{"name":"k","kind":"apikey","purpose":"","fields":{"var":"K"}},
               {"name":"s","kind":"svn","purpose":"","fields":{}}])",
           {{"k", "value-k"}});
  keys.fail_get = true;
  const acct::Env env = build();
  EXPECT_EQ(
      env.vars,
      (Vars{{"K", ""}, {"WORKHAND_S_URL", ""}, {"WORKHAND_S_USER", ""}, {"WORKHAND_S_PASS", ""}}));
  EXPECT_TRUE(env.secrets.empty());
}

TEST_F(EnvTest, ShortSecretsAreNotMaskedAndOtherKindsReadAsCustom) {
  accounts(R"([{"name":"a","kind":"apikey","purpose":"","fields":{}},
               {"name":"b","kind":"ftp","purpose":"","fields":{}},
               {"name":"c","kind":"apikey","purpose":"","fields":{"var":"C"}}])",
           {{"a", "abc"}, {"b", "Q=密码也行"}, {"c", "abcd"}});
  const acct::Env env = build();
  EXPECT_EQ(env.vars, (Vars{{"Q", "密码也行"}, {"C", "abcd"}}))
      << "an API key without a variable name sets nothing";
  EXPECT_EQ(env.secrets, (std::vector<std::string>{"Q=密码也行", "密码也行", "abcd"}))
      << "four characters count, not bytes; three are too few";
  EXPECT_NE(env.prompt.find("- a（API Key）：环境变量 $\n"), std::string::npos);
  EXPECT_NE(env.prompt.find("- b（自定义）：环境变量 $Q\n"), std::string::npos);
}

TEST_F(EnvTest, SecretIsMaskedAsEnteredTrimmedAndLineByLine) {
  // Pasted secrets often carry blank lines or blanks around them; the key file
  // holds the trimmed key, and the agent prints files one line at a time.
  const std::string key_body =
      "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n  QyNTUxOQAAACBNb2NrS2V5  "
      "\n-----END OPENSSH PRIVATE KEY-----";
  struct Case {
    const char* what;
    const char* kind;
    std::string secret;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {"ssh key pasted between blank lines", "ssh", "\n\n" + key_body + "\n\n\n", key_body},
      {"ssh key with blanks and CRLF around", "ssh", "  \r\n" + key_body + " \r\n", key_body},
      {"password with blanks around", "svn", "  pass-word-9 \n", "pass-word-9"},
      {"api key with a line feed", "apikey", "key-12345\n", "key-12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    accounts(std::string(R"([{"name":"box","kind":")") + c.kind +
                 R"(","purpose":"","fields":{"host":"h","var":"K"}}])",
             {{"box", c.secret}});
    const acct::Env env = build();
    const acct::Masker masker(env.secrets);
    EXPECT_EQ(masker.mask(c.secret), "***");
    EXPECT_EQ(masker.mask(c.trimmed), "***");
    for (const std::string& line : util::split_lines(c.trimmed)) {
      EXPECT_EQ(masker.mask(line).find_first_not_of("* "), std::string::npos) << line;
    }
    if (std::string(c.kind) == "ssh") {
      const std::string file = testkit::read(tmp / "ssh-BOX.key");
      EXPECT_EQ(file, key_body + "\n");
      for (const std::string& line : util::split_lines(file)) {
        EXPECT_EQ(masker.mask(line).find_first_not_of("* "), std::string::npos) << line;
      }
    }
  }
}

}  // namespace
