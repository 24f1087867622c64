#pragma once
// Secrets in a file readable by the user alone, for machines where no keyring
// answers (a headless box, a user service) and the person chose it, as git's
// credential store does. The file holds one JSON object of account name to
// secret, is written whole (atomically, mode 0600) on every change, and is
// never read by anyone but this program.
#include <filesystem>
#include <mutex>

#include "acct/keychain.hpp"

inline namespace ferrule_accounts {
namespace acct {

class FileKeychain final : public Keychain {
 public:
  explicit FileKeychain(std::filesystem::path file) : file_(std::move(file)) {}

  util::Result<std::optional<std::string>> get(const std::string& account) override;
  util::Status set(const std::string& account, const std::string& secret) override;
  util::Status remove(const std::string& account) override;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
};

/// "workhand/secrets.json" in the per-user data folder; empty when there is none.
std::filesystem::path secrets_file();

}  // namespace acct
}  // namespace ferrule_accounts
