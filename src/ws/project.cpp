#include "ws/project.hpp"

#include <optional>
#include <system_error>

#include "i18n/i18n.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/front_matter.hpp"
#include "ws/header_text.hpp"
#include "ws/ids.hpp"
#include "ws/layout.hpp"
#include "ws/store_lock.hpp"

namespace ws {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::string id_of(const FrontView& front) {
  return header_values(front.header, {"ID"})[0].value_or("");
}

// Gives the file at `path` an identifier, unless it got one since it was read:
// under the store lock the file is read again, so two overlapping readings
// agree. The file's whole previous text becomes the body. None when the file
// has gone or cannot be read any more.
std::optional<Project> assign_id(const fs::path& path) {
  const auto lock = lock_store();
  auto text = util::read_file(path);
  if (!text) return std::nullopt;
  const FrontView front = view_front(*text);
  if (std::string id = id_of(front); !id.empty())
    return Project{id, stem(path), std::string(front.body)};
  // A byte-order mark is meaningless once the header is in front of it.
  std::string_view previous = *text;
  while (previous.substr(0, BOM.size()) == BOM) previous.remove_prefix(BOM.size());
  Project project{new_id(PROJECT_ID_PREFIX), stem(path), std::string(previous)};
  (void)util::write_file_atomic(path, join_front({{"ID", project.id}}, project.body));
  return project;
}

bool occupied(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

}  // namespace

util::Json to_json(const Project& project) {
  util::Json j = util::Json::object();
  j["id"] = util::to_valid_utf8(project.id);
  j["name"] = util::to_valid_utf8(project.name);
  j["body"] = util::to_valid_utf8(project.body);
  return j;
}

std::vector<Project> load_projects(const fs::path& root) {
  std::vector<Project> projects;
  for (const fs::path& path : md_files(root / PROJECTS_DIR)) {
    const auto text = util::read_file(path);
    if (!text) continue;
    const FrontView front = view_front(*text);
    if (std::string id = id_of(front); !id.empty()) {
      projects.push_back(Project{std::move(id), stem(path), std::string(front.body)});
    } else if (auto assigned = assign_id(path)) {
      projects.push_back(std::move(*assigned));
    }
  }
  return projects;
}

util::Result<std::string> save_project(const fs::path& root, std::string_view id,
                                       std::string_view name, std::string_view body) {
  if (auto named = check_name(name); !named) return util::fail(named.error());
  const auto lock = lock_store();
  const fs::path target = root / PROJECTS_DIR / (std::string(name) + ".md");
  std::string project_id = one_line(id);
  std::optional<fs::path> current;
  if (project_id.empty())
    project_id = new_id(PROJECT_ID_PREFIX);
  else
    current = project_path(root, project_id);
  if (current != target && occupied(target)) return util::fail(i18n::tr("已有同名项目"));
  if (auto written = util::write_file_atomic(target, join_front({{"ID", project_id}}, body));
      !written)
    return util::fail(written.error());
  if (current && *current != target) {
    std::error_code ec;
    fs::remove(*current, ec);
  }
  return project_id;
}

}  // namespace ws
