/*
 * Resolves a path given as text and returns it only when it lies in one of the given folders. Both
 * sides are resolved alike, so links and ".." cannot make them differ.
 */
#include "command/open_target.hpp"

#include <algorithm>
#include <optional>

#include "i18n/i18n.hpp"

namespace app::command {

namespace fs = std::filesystem;

namespace {

// `path` with every link in its existing part followed and "." and ".." folded.
std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  if (ec || !out.is_absolute()) return std::nullopt;
  return out;
}

bool inside(const fs::path& path, const fs::path& folder) {
  // Whole components are compared: "/a/bc" is not inside "/a/b", while "/a/b" itself is.
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first ==
         folder.end();
}

}  // namespace

util::Result<fs::path> openable_path(std::string_view path, const fs::path& root,
                                     const std::vector<fs::path>& folders) {
  const auto refused = [] {
    return util::fail(i18n::tr("只能打开工作区或 ferrule 数据文件夹里的路径"));
  };
  if (path.empty() || path.front() == '-' || path.find('\0') != std::string_view::npos)
    return refused();
  // An absolute `path` replaces `root` here, so only the folder check below confines it.
  const std::optional<fs::path> target = resolved(root / fs::path(path));
  if (!target) return refused();
  for (const fs::path& folder : folders) {
    // A folder that fails to resolve is skipped; the others still count.
    const std::optional<fs::path> base = resolved(folder);
    if (base && inside(*target, *base)) return *target;
  }
  return refused();
}

}  // namespace app::command
