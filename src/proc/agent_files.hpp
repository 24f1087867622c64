#pragma once
// What every start of the agent (a run or a discussion turn) needs in the
// workspace: the hook settings file that names this program as the guard, and
// a scratch folder of its own for files that must not outlive the start.
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace run {

/// This program as the guard hook and the git credential helper name it: the
/// path remembered at start-up. Fails with a message in the current language
/// when no executable regular file is there any more (removed by an upgrade or
/// by hand): an agent started then would call a missing hook, and a hook that
/// cannot run blocks nothing.
util::Result<std::filesystem::path> guard_program();

/// Writes ".workhand/settings.json" with the guard hook running `exe`, creating
/// ".workhand" if needed. Failures are ignored.
void write_agent_settings(const std::filesystem::path& root, const std::filesystem::path& exe);

/// A fresh folder under ".workhand/tmp", private to its owner (mode 0700),
/// removed with everything in it when the owner ends. Two starts never share
/// one, so the end of one cannot take the key files of another.
class ScratchDir {
 public:
  /// Creates "<label>-<random>" under the workspace's ".workhand/tmp". A folder
  /// that cannot be created is still named; what is written there then fails.
  ScratchDir(const std::filesystem::path& root, std::string_view label);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace run
