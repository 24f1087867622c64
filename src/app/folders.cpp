/*
 * Resolves the typed text to a path, then answers with its parent and its visible sub-folders.
 * File names are handled as raw bytes and made valid UTF-8 only when they enter the JSON.
 */
#include "app/folders.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "app/workspace_path.hpp"
#include "i18n/i18n.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace app {

namespace fs = std::filesystem;

util::Result<util::Json> list_folders(std::string_view text,
                                      const std::optional<fs::path>& home) {
  const util::Result<fs::path> named = workspace_path(text, home);
  if (!named) return util::fail(named.error());
  // Resolves ".." by text alone: "/a/b/../c" becomes "/a/c", so the parent offered is "/a".
  const fs::path path = named->lexically_normal();
  const std::string shown = util::path_text(path);
  util::Json out = util::Json::object();
  out["path"] = util::to_valid_utf8(shown);
  // The root is its own `parent_path`, hence the comparison.
  out["parent"] = path.has_parent_path() && path.parent_path() != path
                      ? util::Json(util::to_valid_utf8(util::path_text(path.parent_path())))
                      : util::Json(nullptr);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  util::Json folders = util::Json::array();
  // Tested before the directory check, so a missing folder is an answer and not an error.
  if (status.type() == fs::file_type::not_found) {
    out["exists"] = false;
    out["folders"] = std::move(folders);
    return out;
  }
  if (!fs::is_directory(status)) return util::fail(i18n::trf("这不是文件夹：{path}", {{"path", shown}}));
  std::vector<std::string> names;
  fs::directory_iterator it(path, ec);
  if (ec) return util::fail(i18n::trf("读不了这个文件夹：{path}", {{"path", shown}}));
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().native();
    // An entry whose type cannot be read is skipped; its error stays apart from the loop's `ec`.
    std::error_code kind;
    if (name.empty() || name[0] == '.' || !it->is_directory(kind)) continue;
    names.push_back(name);
  }
  // Byte order: "Zoo" sorts before "alpha".
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) folders.push_back(util::to_valid_utf8(name));
  out["exists"] = true;
  out["folders"] = std::move(folders);
  return out;
}

}  // namespace app
