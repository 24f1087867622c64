// Secrets in a file of the user's own, chosen where no keyring answers: the
// accounts work the same (the run gets and masks the secret), the file and its
// folder are the user's alone, a damaged file is never written over, and the
// keyring is never left for the file unless the person chose it.
#include "acct/file_keychain.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "acct/env.hpp"
#include "acct/mask.hpp"
#include "acct/store.hpp"
#include "fake_keychain.hpp"

namespace {

using acct_test::StoreTest;
namespace fs = std::filesystem;

acct::Account token(std::string name, std::string secret) {
  acct::Account a;
  a.name = std::move(name);
  a.kind = "apikey";
  a.fields["var"] = "GH_TOKEN";
  a.secret = std::move(secret);
  return a;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

class SecretsFile : public StoreTest {
 protected:
  void TearDown() override {
    acct::use_secret_store(acct::SecretStore::keyring);
    StoreTest::TearDown();
  }
  fs::path secrets() const { return dir / "data/workhand/secrets.json"; }
};

TEST_F(SecretsFile, ChosenItKeepsSecretsForRunsMaskedAndReadableByTheUserAlone) {
  acct::use_secret_store(acct::SecretStore::file);
  ASSERT_TRUE(acct::save(token("gh", "ghp-secret-123"), std::nullopt).ok());
  EXPECT_TRUE(keys.items.empty()) << "the keyring was used although the file was chosen";
  EXPECT_EQ(mode_of(secrets()), 0600u);
  EXPECT_EQ(mode_of(secrets().parent_path()), 0700u);
  EXPECT_EQ(acct::secret_of("gh"), "ghp-secret-123");

  const acct::Env env = acct::env_for_run("/usr/bin/ferrule", dir / "tmp");
  EXPECT_EQ(env.secrets, std::vector<std::string>{"ghp-secret-123"});
  EXPECT_EQ(acct::redact("pushed with ghp-secret-123", env.secrets), "pushed with ***");

  // A rename keeps the secret; a delete takes it out of the file.
  ASSERT_TRUE(acct::save(token("github", ""), std::string("gh")).ok());
  EXPECT_EQ(acct::secret_of("github"), "ghp-secret-123");
  EXPECT_EQ(testkit::read(secrets()).find("\"gh\""), std::string::npos) << testkit::read(secrets());
  ASSERT_TRUE(acct::remove("github").ok());
  EXPECT_EQ(testkit::read(secrets()).find("ghp-secret-123"), std::string::npos);
}

TEST_F(SecretsFile, AFailingKeyringNeverFallsBackToTheFile) {
  keys.fail_set = true;
  const util::Status st = acct::save(token("gh", "ghp-secret-123"), std::nullopt);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("set refused"), std::string::npos) << st.error();
  EXPECT_FALSE(fs::exists(secrets()));
  EXPECT_EQ(acct::secret_store(), acct::SecretStore::keyring);
}

TEST_F(SecretsFile, ADamagedFileIsReportedAndNeverWrittenOver) {
  const std::vector<std::string> damaged = {"{not json", "[\"a\"]", "{\"a\": 1}"};
  for (const std::string& text : damaged) {
    testkit::write(secrets(), text);
    acct::FileKeychain file(secrets());
    const auto got = file.get("a");
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_NE(got.error().find("密钥文件坏了"), std::string::npos) << got.error();
    EXPECT_FALSE(file.set("b", "x").ok()) << text;
    EXPECT_FALSE(file.remove("a").ok()) << text;
    EXPECT_EQ(testkit::read(secrets()), text);
  }
}

TEST_F(SecretsFile, SecretsComeBackByteForByteAndMissingOnesAreNone) {
  acct::FileKeychain file(secrets());
  EXPECT_EQ(file.get("nobody").value(), std::nullopt) << "no file yet";
  const std::string odd = "line\nbreak \"quoted\" \\ 密码 \t end";
  ASSERT_TRUE(file.set("a", odd).ok());
  ASSERT_TRUE(file.set("b", "other").ok());
  EXPECT_EQ(file.get("a").value(), odd);
  EXPECT_TRUE(file.remove("missing").ok());
  EXPECT_EQ(acct::FileKeychain(secrets()).get("b").value(), "other");
}

}  // namespace
