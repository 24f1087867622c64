#include "acct/env.hpp"

#include <algorithm>
#include <system_error>

#include "acct/store.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

inline namespace ferrule_accounts {
namespace acct {

namespace fs = std::filesystem;

std::string name_part(std::string_view name) {
  std::string out;
  for (size_t pos = 0; pos < name.size();) {
    const char32_t c = util::decode_utf8(name, pos);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out += static_cast<char>(c);
    else if (c >= 'a' && c <= 'z')
      out += static_cast<char>(c - 'a' + 'A');
    else
      out += '_';
  }
  return out;
}

std::string var_prefix(std::string_view name) { return "WORKHAND_" + name_part(name); }

std::string git_helper_command(const fs::path& exe, int n) {
  // Inside single quotes the shell takes everything literally except the
  // quote itself, which is closed, escaped and reopened.
  return "!'" + util::replace_all(exe.native(), "'", "'\\''") + "' --git-cred " + std::to_string(n);
}

namespace {

// Collects the three parts while the accounts are walked in file order.
struct Builder {
  const fs::path& exe;
  const fs::path& tmp_dir;
  Env env;
  std::vector<std::string> lines;
  int git_count = 0;

  void var(std::string name, std::string value) {
    env.vars.emplace_back(std::move(name), std::move(value));
  }
  void add(const Account& a, const std::string& secret);
  void add_git(const Account& a, const std::string& secret, const std::string& suffix);
  void add_ssh(const Account& a, const std::string& secret, const std::string& suffix);
  void add_custom(const Account& a, const std::string& secret, const std::string& suffix);
  Env finish();
};

// Replaces the key file so that it is never readable by others, not even for
// a moment: a file that is not a private regular file is removed first, and
// the new one is created with owner-only permissions.
void write_key_file(const fs::path& path, std::string_view key) {
  std::error_code ec;
  const auto st = fs::symlink_status(path, ec);
  const auto open_perms = fs::perms::group_all | fs::perms::others_all;
  if (!ec && fs::exists(st) &&
      (!fs::is_regular_file(st) || (st.permissions() & open_perms) != fs::perms::none))
    fs::remove(path, ec);
  std::string content(util::trim(key));
  content += '\n';
  (void)util::write_file_atomic(path, content, 0600);
}

void Builder::add_git(const Account& a, const std::string& secret, const std::string& suffix) {
  std::string_view url = a.field("url");
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (url.empty()) return;
  const std::string n = std::to_string(git_count);
  const std::string base = "WORKHAND_GIT_" + n;
  var(base + "_URL", std::string(url));
  var(base + "_USER", a.field("user"));
  var(base + "_PASS", secret);
  var("GIT_CONFIG_KEY_" + n, "credential." + std::string(url) + ".helper");
  var("GIT_CONFIG_VALUE_" + n, git_helper_command(exe, git_count));
  ++git_count;
  lines.push_back("- " + a.name + "（Git，" + std::string(url) + "）：git 会自动用，不用管" +
                  suffix);
}

void Builder::add_ssh(const Account& a, const std::string& secret, const std::string& suffix) {
  const std::string p = var_prefix(a.name);
  const std::string& port = a.field("port");
  var(p + "_HOST", a.field("host"));
  var(p + "_PORT", port.empty() ? "22" : port);
  var(p + "_USER", a.field("user"));
  std::string access;
  if (secret.find("PRIVATE KEY") != std::string::npos) {
    const fs::path key_file = tmp_dir / ("ssh-" + name_part(a.name) + ".key");
    write_key_file(key_file, secret);
    var(p + "_KEY_FILE", key_file.native());
    access = "私钥文件 $" + p + "_KEY_FILE（ssh -i）";
  } else {
    var(p + "_PASS", secret);
    access = "密码 $" + p + "_PASS（可用 sshpass -e，先 export SSHPASS=\"$" + p + "_PASS\"）";
  }
  lines.push_back("- " + a.name + "（SSH，" + a.field("host") + "）：主机 $" + p + "_HOST，端口 $" +
                  p + "_PORT，用户 $" + p + "_USER，" + access + suffix);
}

void Builder::add_custom(const Account& a, const std::string& secret, const std::string& suffix) {
  std::string refs;
  for (const std::string& line : util::split_lines(secret)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name(util::trim(std::string_view(line).substr(0, eq)));
    if (name.empty()) continue;
    std::string value(util::trim(std::string_view(line).substr(eq + 1)));
    env.secrets.push_back(value);
    var(name, std::move(value));
    if (!refs.empty()) refs += "、";
    refs += "$" + name;
  }
  lines.push_back("- " + a.name + "（自定义）：环境变量 " + refs + suffix);
}

// A secret is masked as entered, trimmed (an ssh key goes to its file
// trimmed) and line by line (the agent prints a key file one line at a time);
// parts shorter than the minimum are dropped with the other short values.
void add_secret(std::vector<std::string>& secrets, const std::string& secret) {
  if (secret.empty()) return;
  secrets.push_back(secret);
  const std::string_view trimmed = util::trim(secret);
  if (trimmed.size() != secret.size()) secrets.emplace_back(trimmed);
  if (secret.find('\n') == std::string::npos) return;
  for (const std::string& line : util::split_lines(trimmed)) {
    const std::string_view part = util::trim(line);
    if (!part.empty() && part.size() != trimmed.size()) secrets.emplace_back(part);
  }
}

void Builder::add(const Account& a, const std::string& secret) {
  add_secret(env.secrets, secret);
  const std::string suffix = a.purpose.empty() ? "" : "，用途：" + a.purpose;
  if (a.kind == "apikey") {
    const std::string& name = a.field("var");
    // Only a hand-edited file lacks the name; a nameless variable cannot be set.
    if (!name.empty()) var(name, secret);
    lines.push_back("- " + a.name + "（API Key）：环境变量 $" + name + suffix);
  } else if (a.kind == "git") {
    add_git(a, secret, suffix);
  } else if (a.kind == "svn") {
    const std::string p = var_prefix(a.name);
    var(p + "_URL", a.field("url"));
    var(p + "_USER", a.field("user"));
    var(p + "_PASS", secret);
    lines.push_back("- " + a.name + "（SVN，" + a.field("url") + "）：用户名 $" + p +
                    "_USER，密码 $" + p + "_PASS（svn 命令加 --username \"$" + p +
                    "_USER\" --password \"$" + p + "_PASS\" --non-interactive）" + suffix);
  } else if (a.kind == "ssh") {
    add_ssh(a, secret, suffix);
  } else {
    add_custom(a, secret, suffix);
  }
}

Env Builder::finish() {
  if (git_count > 0) var("GIT_CONFIG_COUNT", std::to_string(git_count));
  if (!lines.empty()) {
    env.prompt = "\n# 可用账号（软件已放进环境变量，直接引用变量，不要打印值）\n";
    for (const auto& line : lines) env.prompt += line + "\n";
  }
  std::erase_if(env.secrets, [](const std::string& s) { return util::char_count(s) < 4; });
  std::stable_sort(env.secrets.begin(), env.secrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return std::move(env);
}

}  // namespace

Env env_for_run(const fs::path& exe, const fs::path& tmp_dir) {
  Builder b{exe, tmp_dir, {}, {}, 0};
  for (const Account& a : list()) b.add(a, secret_of(a.name).value_or(""));
  return b.finish();
}

}  // namespace acct
}  // namespace ferrule_accounts
