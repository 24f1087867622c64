#pragma once
// The prompt a run hands the agent: the fixed template filled for the task,
// the acceptance switch and the interface language, then the task's projects
// and the task itself.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ws/project.hpp"
#include "ws/task.hpp"

namespace run {

/// The prompt for `task` with the workspace's `projects` (in their listed
/// order). `accept` is the acceptance switch, `lang` the interface language
/// code ("en" and "ja" choose their language rule, anything else Chinese).
/// The task's id and name are inserted verbatim.
std::string compose_prompt(const ws::Task& task, const std::vector<ws::Project>& projects,
                           bool accept, std::string_view lang);

/// `compose_prompt` with `run::ACCEPT`, the current language and the projects
/// of the workspace at `root`, all read at the moment of the call. Reading the
/// projects may give files without an ID their new ID; nothing else is written.
std::string build_prompt(const std::filesystem::path& root, const ws::Task& task);

/// The line added to the prompt of a run that goes on with a session a usage
/// limit cut off: go on from where it stopped, do not start over.
std::string resume_note();

}  // namespace run
