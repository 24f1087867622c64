#pragma once
// The account store: the non-secret part of every account in one JSON file in
// the per-user data folder, each secret in the keychain under the account's
// name. No memory of its own and no lock: each operation reads the file afresh
// and every change rewrites it whole; the last writer wins.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "acct/account.hpp"
#include "util/result.hpp"

inline namespace ferrule_accounts {
namespace acct {

/// "workhand/accounts.json" in the per-user data folder; empty when there is none,
/// and then nothing is read (no accounts) and writing fails with the
/// no-private-folder message.
std::filesystem::path file();

/// All accounts in file order. Never fails: a missing, unreadable or malformed
/// file (one bad entry spoils the whole file) yields an empty list.
std::vector<Account> list();

/// The secret stored for `name`; none when there is none or the keychain
/// cannot be read.
std::optional<std::string> secret_of(const std::string& name);

/// Creates (`old_name` none) or edits an account. An empty `secret` keeps the
/// stored one, also across a rename. The new secret goes to the keychain first
/// and the file is written last; the old name's item is deleted only once the
/// file names the account by its new name. Error: the translated message of
/// the first failing check or write.
util::Status save(Account account, const std::optional<std::string>& old_name);

/// Deletes the keychain item (errors ignored) and every entry named `name`.
/// A name not in the store succeeds. Error: the file write's system text.
util::Status remove(const std::string& name);

/// Writes `accounts`, stably sorted by name, as the whole file with owner-only
/// permissions, creating its folder first. An existing file that cannot be read
/// as accounts is first renamed aside ("accounts.json.broken-<time>") so that
/// none of its entries is lost. Error: the system's text.
util::Status write(std::vector<Account> accounts);

}  // namespace acct
}  // namespace ferrule_accounts
