#pragma once
// The work behind the page's three account commands. The dispatcher decodes
// the arguments' JSON types; these functions do the rest.
#include <optional>
#include <string>

#include "util/json.hpp"
#include "util/result.hpp"

inline namespace ferrule_accounts {
namespace acct {

/// `list_accounts`: every stored account as a JSON array; no element ever has
/// a "secret" member.
util::Json list_accounts();

/// `save_account`: `account` as the page sent it (its "secret" as typed, empty
/// meaning unchanged); `old_name` none for a new account. Error: the account's
/// decoding error, or `save`'s message.
util::Status save_account(const util::Json& account, const std::optional<std::string>& old_name);

/// `delete_account`. Error: `remove`'s message.
util::Status delete_account(const std::string& name);

}  // namespace acct
}  // namespace ferrule_accounts
