#include "app/fill_task_ids.hpp"

#include <algorithm>

#include "history/history.hpp"
#include "ws/tasks.hpp"

namespace app {

void fill_task_ids(const std::filesystem::path& root, std::vector<run::Run>& runs) {
  const auto lacks_id = [](const run::Run& r) { return r.task_id.empty(); };
  if (std::none_of(runs.begin(), runs.end(), lacks_id)) return;

  const std::vector<ws::Task> tasks = ws::load_tasks(root);
  for (run::Run& r : runs) {
    if (!r.task_id.empty()) continue;
    const auto match = std::find_if(tasks.begin(), tasks.end(),
                                    [&](const ws::Task& t) { return t.name == r.task; });
    if (match != tasks.end()) r.task_id = match->id;
  }
  // The rewrite keeps only the loaded tail of the file; the backup holds the rest.
  if (!run::backup_history(root)) return;
  (void)run::rewrite_history(root, runs);
}

}  // namespace app
