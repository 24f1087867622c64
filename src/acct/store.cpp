/*
 * Keeps the account list in one JSON file and each account's secret in the keychain under the
 * account's name. Every change loads the whole list, edits it in memory and hands it to write(),
 * which sorts it and replaces the file. save() checks the new entry first, then stores the secret,
 * then writes the list, and deletes the old name's secret last, so a failed step leaves the
 * earlier entry and its secret name in place.
 */
#include "acct/store.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "acct/env.hpp"
#include "acct/keychain.hpp"
#include "i18n/i18n.hpp"
#include "platform/platform.hpp"
#include "util/clock.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

inline namespace ferrule_accounts {
namespace acct {

namespace fs = std::filesystem;

namespace {

// What the accounts file holds. `unusable` marks a file that exists but cannot
// be read as accounts; a write sets it aside instead of replacing it.
struct Loaded {
  std::vector<Account> accounts;
  bool unusable = false;
};

// One bad entry rejects the whole list. Skipping it instead would lose it for good at the next
// write, since the file is rewritten from the parsed accounts.
std::optional<std::vector<Account>> parse_accounts(const std::string& text) {
  util::Json j = util::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_array()) return std::nullopt;
  std::vector<Account> out;
  out.reserve(j.size());
  for (const auto& item : j) {
    auto a = account_from_json(item);
    if (!a) return std::nullopt;
    out.push_back(std::move(*a));
  }
  return out;
}

// A missing file is an empty, usable list; one that cannot be read or parsed is also empty but
// marked unusable, which is how write() tells the two apart.
Loaded load(const fs::path& path) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  // A folder in the file's place is left alone; the write reports it.
  if (ec || !fs::exists(st) || fs::is_directory(st)) return {};
  auto text = util::read_file(path);
  if (!text) return {{}, true};
  auto accounts = parse_accounts(*text);
  if (!accounts) return {{}, true};
  return {std::move(*accounts), false};
}

// Tries "accounts.json.broken-" plus the time stamp, then the same with "-1", "-2" and so on up to
// "-999". A false result from the move means try the next name, while an error ends the search at
// once.
util::Status set_aside(const fs::path& path) {
  const std::string stamp = util::format_local(util::Clock::now(), "%Y%m%d-%H%M%S");
  // An earlier broken file of the same second, even one set aside a moment ago, stays.
  for (int n = 0; n < 1000; ++n) {
    fs::path target = path;
    target += ".broken-" + stamp + (n == 0 ? std::string() : "-" + std::to_string(n));
    const util::Result<bool> moved = util::move_new(path, target);
    if (!moved) return util::fail(moved.error());
    if (*moved) return {};
  }
  return util::fail(util::os_error(EEXIST));
}

std::string dump(const std::vector<Account>& accounts) {
  util::Json arr = util::Json::array();
  for (const auto& a : accounts) arr.push_back(account_to_json(a));
  // Invalid UTF-8 in a field is written as the replacement character; the default handler would
  // throw here.
  return arr.dump(2, ' ', false, util::Json::error_handler_t::replace);
}

}  // namespace

fs::path file() {
  const auto base = platform::app_data_dir();
  return base ? *base / "workhand" / "accounts.json" : fs::path();
}

std::vector<Account> list() { return load(file()).accounts; }

// No keychain, a failed lookup and an absent item all give nullopt, so callers cannot tell them
// apart.
std::optional<std::string> secret_of(const std::string& name) {
  auto k = keychain();
  if (!k) return std::nullopt;
  auto secret = (*k)->get(name);
  if (!secret) return std::nullopt;
  return *secret;
}

util::Status write(std::vector<Account> accounts) {
  const fs::path path = file();
  if (path.empty()) {
    return util::fail(i18n::tr(platform::NO_DATA_DIR));
  }
  (void)util::make_dirs(path.parent_path());
  // Must come before the atomic write, which would otherwise overwrite the broken file's contents.
  // If it cannot be moved, nothing is written.
  if (load(path).unusable) {
    if (auto st = set_aside(path); !st) return st;
  }
  std::stable_sort(accounts.begin(), accounts.end(),
                   [](const Account& a, const Account& b) { return a.name < b.name; });
  return util::write_file_atomic(path, dump(accounts), 0600);
}

namespace {

// `old_name` is the entry being edited, or none for a new account. Keeping the same name skips the
// duplicate check, as the entry would collide with itself.
util::Status check_new(const Account& a, const std::optional<std::string>& old_name,
                       const std::vector<Account>& stored) {
  if (util::trim(a.name).empty()) return util::fail(i18n::tr("名字不能为空"));
  if (!is_known_kind(a.kind)) return util::fail(i18n::tr("类型不对"));
  if (!old_name || *old_name != a.name) {
    for (const auto& s : stored)
      if (s.name == a.name) return util::fail(i18n::tr("已有同名账号"));
  }
  // Names such as "a b" and "a-b" give the same variable prefix and key file
  // name: the two accounts would silently share them.
  const std::string key = old_name.value_or(a.name);
  const std::string part = name_part(a.name);
  for (const auto& s : stored) {
    // The entry under `key` is about to be replaced, so it may share the prefix: renaming "a b" to
    // "a-b" passes unless a third account has that prefix.
    if (s.name != key && s.name != a.name && name_part(s.name) == part) {
      return util::fail(i18n::trf("账号「{other}」的环境变量名和它一样（{prefix}），请换个名字",
                                  {{"other", s.name}, {"prefix", var_prefix(a.name)}}));
    }
  }
  return {};
}

util::Status store_secret(const std::string& name, const std::string& secret) {
  auto k = keychain();
  if (!k) return util::fail(i18n::trf("钥匙串打不开：{e}", {{"e", k.error()}}));
  if (auto st = (*k)->set(name, secret); !st)
    return util::fail(i18n::trf("写入钥匙串失败：{e}", {{"e", st.error()}}));
  return {};
}

}  // namespace

util::Status save(Account account, const std::optional<std::string>& old_name) {
  std::vector<Account> stored = load(file()).accounts;
  if (auto st = check_new(account, old_name, stored); !st) return st;
  const std::string key = old_name.value_or(account.name);

  const std::optional<std::string> old_secret = secret_of(key);
  // An empty secret in the edited account means "keep the stored one", which a rename thereby
  // copies to the new name.
  const std::string new_secret = !account.secret.empty() ? account.secret : old_secret.value_or("");
  if (account.kind == "apikey" && util::trim(account.field("var")).empty())
    return util::fail(i18n::tr("API 密钥要填变量名，例如 GEMINI_API_KEY"));
  if (!new_secret.empty()) {
    if (auto st = store_secret(account.name, new_secret); !st) return st;
  }
  account.has_secret = !new_secret.empty();
  // The secret belongs in the keychain alone; from here the entry carries just the has_secret
  // flag.
  account.secret.clear();

  std::erase_if(stored, [&](const Account& a) { return a.name == key; });
  stored.push_back(std::move(account));
  // Copied out because the account and then the list are moved away, and the name is still needed
  // below.
  const std::string new_name = stored.back().name;
  if (auto st = write(std::move(stored)); !st) return st;
  // Only now does no entry refer to the old name's item.
  if (key != new_name) {
    if (auto k = keychain()) (void)(*k)->remove(key);
  }
  return {};
}

// The keychain's result is ignored, so the entry goes even when no keychain opens. An unknown name
// removes no entry, but the file is still rewritten.
util::Status remove(const std::string& name) {
  if (auto k = keychain()) (void)(*k)->remove(name);
  std::vector<Account> stored = load(file()).accounts;
  std::erase_if(stored, [&](const Account& a) { return a.name == name; });
  return write(std::move(stored));
}

}  // namespace acct
}  // namespace ferrule_accounts
