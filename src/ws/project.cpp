#include "ws/project.hpp"

#include <optional>
#include <unordered_set>

#include "i18n/i18n.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/front_matter.hpp"
#include "ws/ids.hpp"
#include "ws/item_file.hpp"
#include "ws/layout.hpp"
#include "ws/store_lock.hpp"

namespace ws {

namespace fs = std::filesystem;

namespace {

std::string id_of(const FrontView& front) {
  return header_values(front.header, {"ID"})[0].value_or("");
}

// The text of a project file whose identifier is missing, or `taken` by a file
// read before it (a copy made by hand), with the new identifier `id`: a missing
// one goes in front of the whole previous text; a taken one is replaced in place.
std::string with_new_id(std::string_view text, const FrontView& front, const std::string& id) {
  if (id_of(front).empty())  // a byte-order mark is meaningless once the header is in front of it
    return join_front({{"ID", id}}, util::skip_boms(text));
  Front split = split_front(text);
  for (auto& [key, value] : split.header)
    if (key == "ID") {
      value = id;
      break;
    }
  return join_front(split.header, split.body);
}

// Gives the file at `path` an identifier of its own, unless it got one since it
// was read: under the store lock the file is read again, so two overlapping
// readings agree. None when the file has gone or cannot be read any more.
std::optional<Project> assign_id(const fs::path& path, const std::unordered_set<std::string>& taken) {
  const auto lock = lock_store();
  auto text = util::read_file(path);
  if (!text) return std::nullopt;
  const FrontView front = view_front(*text);
  if (std::string id = id_of(front); !id.empty() && !taken.contains(id))
    return Project{id, stem(path), std::string(front.body), file_version(*text)};
  const std::string id = new_id(PROJECT_ID_PREFIX);
  const std::string rewritten = with_new_id(*text, front, id);
  const bool written = util::write_file_atomic(path, rewritten).ok();
  return Project{id, stem(path), std::string(view_front(rewritten).body),
                 file_version(written ? rewritten : *text)};
}

}  // namespace

util::Json to_json(const Project& project) {
  util::Json j = util::Json::object();
  j["id"] = util::to_valid_utf8(project.id);
  j["name"] = util::to_valid_utf8(project.name);
  j["body"] = util::to_valid_utf8(project.body);
  j["version"] = project.version;
  return j;
}

std::vector<Project> load_projects(const fs::path& root) {
  std::vector<Project> projects;
  std::unordered_set<std::string> seen;
  for (const fs::path& path : md_files(root / PROJECTS_DIR)) {
    const auto text = util::read_file(path);
    if (!text) continue;
    const FrontView front = view_front(*text);
    if (std::string id = id_of(front); !id.empty() && !seen.contains(id)) {
      projects.push_back(
          Project{std::move(id), stem(path), std::string(front.body), file_version(*text)});
    } else if (auto assigned = assign_id(path, seen)) {
      projects.push_back(std::move(*assigned));
    } else {
      continue;
    }
    seen.insert(projects.back().id);
  }
  return projects;
}

util::Result<std::string> save_project(const fs::path& root, std::string_view id,
                                       std::string_view name, std::string_view body,
                                       std::string_view version) {
  if (auto named = check_name(name); !named) return util::fail(named.error());
  const auto lock = lock_store();
  const fs::path target = root / PROJECTS_DIR / (std::string(name) + ".md");
  std::string project_id = util::one_line(id);
  std::optional<fs::path> current;
  if (project_id.empty())
    project_id = new_id(PROJECT_ID_PREFIX);
  else
    current = project_path(root, project_id);
  if (auto same = check_version(current, version); !same) return util::fail(same.error());
  const util::Result<bool> put =
      put_item_file(current, target, join_front({{"ID", project_id}}, body));
  if (!put) return util::fail(put.error());
  if (!*put) return util::fail(i18n::tr("已有同名项目"));
  return project_id;
}

}  // namespace ws
