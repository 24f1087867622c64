#include "acct/file_keychain.hpp"

#include <sys/stat.h>

#include "i18n/i18n.hpp"
#include "platform/platform.hpp"
#include "util/files.hpp"
#include "util/json.hpp"
#include "util/json_depth.hpp"

inline namespace ferrule_accounts {
namespace acct {

namespace fs = std::filesystem;

namespace {

// The stored object; an empty one when the file does not exist. A file that
// cannot be read as an object of texts is an error: writing over it would
// lose every secret in it.
util::Result<util::Json> load(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return util::Json::object();
  auto text = util::read_file(file);
  if (!text) return util::fail(text.error());
  util::Json j =
      util::json_depth_within(*text) ? util::Json::parse(*text, nullptr, false) : util::Json();
  bool usable = j.is_object();
  if (usable) {
    for (const auto& [name, value] : j.items()) usable = usable && value.is_string();
  }
  if (!usable)
    return util::fail(i18n::trf("密钥文件坏了，没有改动它：{path}", {{"path", file.string()}}));
  return j;
}

util::Status store(const fs::path& file, const util::Json& j) {
  if (file.empty()) return util::fail(i18n::tr(platform::NO_DATA_DIR));
  if (auto made = util::make_dirs(file.parent_path()); !made) return made;
  ::chmod(file.parent_path().c_str(), 0700);
  std::string text;
  try {
    text = j.dump(2, ' ', false, util::Json::error_handler_t::strict);
  } catch (const util::Json::exception& e) {
    return util::fail(e.what());  // a secret that is no UTF-8 text: never stored altered
  }
  return util::write_file_atomic(file, text, 0600);
}

}  // namespace

util::Result<std::optional<std::string>> FileKeychain::get(const std::string& account) {
  std::lock_guard lock(mutex_);
  auto j = load(file_);
  if (!j) return util::fail(j.error());
  const auto it = j->find(account);
  if (it == j->end()) return std::optional<std::string>();
  return std::optional<std::string>(it->get<std::string>());
}

util::Status FileKeychain::set(const std::string& account, const std::string& secret) {
  std::lock_guard lock(mutex_);
  auto j = load(file_);
  if (!j) return util::fail(j.error());
  (*j)[account] = secret;
  return store(file_, *j);
}

util::Status FileKeychain::remove(const std::string& account) {
  std::lock_guard lock(mutex_);
  auto j = load(file_);
  if (!j) return util::fail(j.error());
  if (j->erase(account) == 0) return {};
  return store(file_, *j);
}

fs::path secrets_file() {
  const auto base = platform::app_data_dir();
  return base ? *base / "workhand" / "secrets.json" : fs::path();
}

}  // namespace acct
}  // namespace ferrule_accounts
