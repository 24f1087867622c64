#pragma once
// One credential set the user grants the coding agent. The non-secret part is
// stored in the accounts file; the secret lives only in the keychain.
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "util/json.hpp"
#include "util/result.hpp"

// glibc's <unistd.h>, which the C++ library pulls in everywhere, declares the
// function acct(2) in the global scope, so a global namespace of that name
// cannot exist. The module's namespace sits in an inline namespace instead;
// callers still write acct::name.
inline namespace ferrule_accounts {
namespace acct {

/// The kinds an account may have, as stored.
inline constexpr std::array<std::string_view, 5> KINDS = {"git", "svn", "ssh", "apikey", "custom"};

struct Account {
  std::string name;     ///< identity: unique in the store, key of the keychain item
  std::string kind;     ///< one of KINDS (a hand-edited file may hold others)
  std::string purpose;  ///< what the account is for; may be empty
  /// The kind's non-secret settings; a std::map keeps keys in byte order.
  std::map<std::string, std::string> fields;
  /// Travels only from the page into `save`; never written, never returned.
  std::string secret;
  bool has_secret = false;  ///< set by `save`: a non-empty secret is in the keychain

  /// The field's value, or "" when the account lacks it.
  const std::string& field(const std::string& key) const;
};

/// Reads one account from the file or from a command's arguments. Fails with a
/// short description when the value is not an object, when "name", "kind" or
/// "purpose" is absent or not text, or when "fields", "secret" or "has_secret"
/// has the wrong type. Absent optional members take their defaults; unknown
/// members are ignored.
util::Result<Account> account_from_json(const util::Json& j);

/// The stored form: name, kind, purpose, fields, has_secret, in that order.
/// Never holds the secret.
util::Json account_to_json(const Account& a);

/// True for one of KINDS.
bool is_known_kind(std::string_view kind);

}  // namespace acct
}  // namespace ferrule_accounts
