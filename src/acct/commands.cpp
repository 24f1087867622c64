/*
 * Joins the JSON form of accounts to the store: listing encodes what the store returns, saving
 * decodes before storing.
 */
#include "acct/commands.hpp"

#include "acct/store.hpp"

inline namespace ferrule_accounts {
namespace acct {

util::Json list_accounts() {
  util::Json out = util::Json::array();
  for (const auto& a : list()) out.push_back(account_to_json(a));
  return out;
}

util::Status save_account(const util::Json& account, const std::optional<std::string>& old_name) {
  // A malformed account ends here, before `save` is called.
  auto a = account_from_json(account);
  if (!a) return util::fail(a.error());
  return save(std::move(*a), old_name);
}

util::Status delete_account(const std::string& name) { return remove(name); }

}  // namespace acct
}  // namespace ferrule_accounts
