#include "ws/layout.hpp"

#include <algorithm>
#include <system_error>

#include "i18n/catalogue.hpp"
#include "i18n/i18n.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/front_matter.hpp"

namespace ws {

namespace {

constexpr std::string_view NAME_MESSAGE = "名称不能为空，也不能包含 / \\ : 或以 . 开头";

// ensure's folders, in creation order.
constexpr std::string_view TREE[] = {PROJECTS_DIR,        TASKS_DIR,        LOGS_DIR,
                                     CONFIRM_PENDING_DIR, CONFIRM_DONE_DIR, ACCEPT_PENDING_DIR,
                                     ACCEPT_DONE_DIR};

// Whether the folder has no entry at all, hidden ones and folders included.
// A folder that cannot be listed does not count as empty.
bool has_no_entry(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  return !ec && it == fs::directory_iterator();
}

util::Status write_sample_project(const fs::path& folder) {
  const auto& entries = i18n::catalogue();
  const std::string name = i18n::tr(entries[i18n::SAMPLE_NAME].zh);
  const std::string body = i18n::tr(entries[i18n::SAMPLE_BODY].zh);
  return util::write_file_atomic(folder / (name + ".md"), body);
}

// The first file of `folder` whose header "ID" equals `id`.
std::optional<fs::path> find_by_id(const fs::path& folder, std::string_view id) {
  if (id.empty()) return std::nullopt;
  for (const fs::path& file : md_files(folder)) {
    const auto text = util::read_file(file);
    if (!text) continue;
    const auto value = header_values(view_front(*text).header, {"ID"})[0];
    if (value == id) return file;
  }
  return std::nullopt;
}

}  // namespace

util::Status ensure(const fs::path& root) {
  for (std::string_view dir : TREE)
    if (auto made = util::make_dirs(root / dir); !made) return made;
  const fs::path projects = root / PROJECTS_DIR;
  if (has_no_entry(projects)) return write_sample_project(projects);
  return {};
}

util::Status check_name(std::string_view name) {
  // A NUL byte would silently cut the file name short at the system call.
  const bool refused = util::trim(name).empty() ||
                       name.find_first_of(std::string_view("/\\:\0", 4)) != name.npos ||
                       name.front() == '.';
  if (refused) return util::fail(i18n::tr(NAME_MESSAGE));
  return {};
}

std::vector<fs::path> md_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".md") files.push_back(it->path());
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return files;
}

std::string stem(const fs::path& path) { return util::path_text(path.filename().stem()); }

std::optional<fs::path> task_path(const fs::path& root, std::string_view id) {
  return find_by_id(root / TASKS_DIR, id);
}

std::optional<fs::path> project_path(const fs::path& root, std::string_view id) {
  return find_by_id(root / PROJECTS_DIR, id);
}

}  // namespace ws
