#pragma once
// Projects: Markdown descriptions in "项目", each with only an "ID" header.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace ws {

struct Project {
  std::string id;  // "p-" + 8 hex digits
  std::string name;
  std::string body;
  std::string version{};  // the version of the file it was read from (`file_version`)

  bool operator==(const Project&) const = default;
};

/// {"id", "name", "body", "version"}; invalid UTF-8 becomes U+FFFD so the result always
/// serialises.
util::Json to_json(const Project& project);

/// Every readable project of "项目" in file-name order. A file without a
/// non-empty "ID" gets one: it is rewritten as that header followed by its whole
/// previous text. Never fails.
std::vector<Project> load_projects(const std::filesystem::path& root);

/// Writes the project under `name` with the header "ID" only, renaming its file
/// when the name changed; an empty `id` creates a project. With a `version`, the
/// project's file must still have it (`check_version`). Returns the identifier, or
/// the name message, "已有同名项目", the changed-elsewhere message (localised), or
/// the OS text.
util::Result<std::string> save_project(const std::filesystem::path& root, std::string_view id,
                                       std::string_view name, std::string_view body,
                                       std::string_view version = {});

}  // namespace ws
