/*
 * Turns JSON into an `Account` and back. Decoding checks one member after another and stops at the
 * first bad one, so a caller gets a complete account or a single error. Encoding leaves the secret
 * out, so decoding what was encoded gives an account with an empty secret, whatever `has_secret`
 * says.
 */
#include "acct/account.hpp"

#include <algorithm>

inline namespace ferrule_accounts {
namespace acct {

const std::string& Account::field(const std::string& key) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string empty;
  auto it = fields.find(key);
  return it == fields.end() ? empty : it->second;
}

namespace {

util::Result<std::string> required_text(const util::Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return util::fail(std::string("missing field `") + key + "`");
  if (!it->is_string()) return util::fail(std::string("field `") + key + "` is not text");
  return it->get<std::string>();
}

// On failure `a` may already hold the entries before the bad one; `account_from_json` then drops
// the whole account.
util::Status read_fields(const util::Json& j, Account& a) {
  auto it = j.find("fields");
  if (it == j.end()) return {};
  if (!it->is_object()) return util::fail("field `fields` is not an object");
  for (const auto& [key, value] : it->items()) {
    if (!value.is_string()) return util::fail("field `fields." + key + "` is not text");
    a.fields[key] = value.get<std::string>();
  }
  return {};
}

}  // namespace

util::Result<Account> account_from_json(const util::Json& j) {
  if (!j.is_object()) return util::fail("an account is not an object");
  Account a;
  // Each pair ties a key to the address of its member in `a`, so the loop fills the account in
  // place. An empty text passes, as does a kind outside KINDS.
  for (auto [key, out] :
       {std::pair{"name", &a.name}, std::pair{"kind", &a.kind}, std::pair{"purpose", &a.purpose}}) {
    auto text = required_text(j, key);
    if (!text) return util::fail(text.error());
    *out = std::move(*text);
  }
  if (auto st = read_fields(j, a); !st) return util::fail(st.error());
  if (auto it = j.find("secret"); it != j.end()) {
    if (!it->is_string()) return util::fail("field `secret` is not text");
    a.secret = it->get<std::string>();
  }
  if (auto it = j.find("has_secret"); it != j.end()) {
    if (!it->is_boolean()) return util::fail("field `has_secret` is not a boolean");
    a.has_secret = it->get<bool>();
  }
  return a;
}

util::Json account_to_json(const Account& a) {
  util::Json fields = util::Json::object();
  for (const auto& [key, value] : a.fields) fields[key] = value;
  return util::Json{{"name", a.name},
                    {"kind", a.kind},
                    {"purpose", a.purpose},
                    {"fields", std::move(fields)},
                    {"has_secret", a.has_secret}};
}

// Compares exact bytes: "git" is known, "Git" is not.
bool is_known_kind(std::string_view kind) {
  return std::find(KINDS.begin(), KINDS.end(), kind) != KINDS.end();
}

}  // namespace acct
}  // namespace ferrule_accounts
