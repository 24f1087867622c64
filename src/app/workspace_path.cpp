#include "app/workspace_path.hpp"

#include <string>

#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace app {

namespace fs = std::filesystem;

util::Result<fs::path> workspace_path(std::string_view text, const std::optional<fs::path>& home) {
  if (util::trim(text).empty()) return util::fail(i18n::tr("工作区路径是空的"));
  if (text == "~" || text.starts_with("~/")) {
    if (!home) return util::fail(i18n::tr("不知道主文件夹在哪，没法展开 ~"));
    return text.size() <= 2 ? *home : *home / std::string(text.substr(2));
  }
  // A relative path would depend on the folder ferrule happened to start in.
  if (text.front() != '/') {
    return util::fail(i18n::trf("工作区要写完整路径（以 / 或 ~/ 开头）：{path}",
                                {{"path", util::to_valid_utf8(text)}}));
  }
  return fs::path(std::string(text));
}

}  // namespace app
