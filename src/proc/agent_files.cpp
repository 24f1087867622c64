/*
 * Prepares the workspace for starting the agent. The path `guard_program` has checked is of the
 * kind `write_agent_settings` puts into the hook settings, and a `ScratchDir` ties a temporary
 * folder to the lifetime of its object.
 */
#include "proc/agent_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "i18n/i18n.hpp"
#include "platform/dynlib.hpp"
#include "proc/agent_cli.hpp"
#include "util/files.hpp"
#include "ws/layout.hpp"

namespace run {

namespace fs = std::filesystem;

util::Result<fs::path> guard_program() {
  const fs::path exe = platform::own_executable();
  std::error_code ec;
  // A folder can pass the X_OK test too, hence the regular-file test before it.
  if (!exe.empty() && fs::is_regular_file(exe, ec) && ::access(exe.c_str(), X_OK) == 0) return exe;
  return util::fail(i18n::trf(
      "ferrule 的程序文件不见了（{path}），守卫无法工作，没有启动 Claude Code。请重新启动 ferrule",
      {{"path", util::path_text(exe)}}));
}

void write_agent_settings(const fs::path& root, const fs::path& exe) {
  (void)util::make_dirs(root / ws::STATE_DIR);
  (void)util::write_file_atomic(root / AGENT_SETTINGS_FILE,
                                agent_settings_json(util::path_text(exe)));
}

ScratchDir::ScratchDir(const fs::path& root, std::string_view label) {
  std::random_device rd;
  const fs::path parent = root / ws::TMP_DIR;
  (void)util::make_dirs(parent);
  for (int attempt = 0; attempt < 16; ++attempt) {
    char hex[9];
    snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(rd()));
    path_ = parent / (std::string(label) + "-" + hex);
    // `mkdir` fails on an existing name, so success means the folder is new; only EEXIST is worth
    // another random suffix.
    if (::mkdir(path_.c_str(), 0700) == 0 || errno != EEXIST) return;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The `error_code` overload reports failure without throwing a filesystem error out of the
  // destructor.
  fs::remove_all(path_, ec);
}

}  // namespace run
