#pragma once
// Running one task through the coding agent, from the workspace files it needs
// to the classified ending.
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "run/ending.hpp"
#include "ws/task.hpp"

namespace run {

/// Runs `task` with the agent `claude` in the workspace `root` and returns its
/// status and summary (masked). Writes the agent's hook settings file, prepares
/// ".workhand/tmp", builds the accounts' environment and the prompt, creates or
/// empties the `log`, starts the agent in a process group of its own and
/// supervises it: every output line is masked, logged and turned into steps of
/// run `run_id`; the task's time limit and `app.stop()` end the group. Records
/// the agent's process id in the shared state while it runs, and its group in
/// the workspace (see agent_record.hpp). Adds the start step and the final step.
/// Never throws for the agent's behaviour; failures become "failed" endings.
Ending exec(const app::App& app, const std::filesystem::path& root, const ws::Task& task,
            const std::filesystem::path& claude, const std::string& search_path,
            const std::filesystem::path& log, uint64_t run_id);

}  // namespace run
