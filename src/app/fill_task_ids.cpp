#include "app/fill_task_ids.hpp"

#include <algorithm>

#include "history/history.hpp"
#include "ws/tasks.hpp"

namespace app {

void fill_task_ids(const std::filesystem::path& root, std::vector<run::Run>& runs) {
  const auto lacks_id = [](const run::Run& r) { return r.task_id.empty(); };
  if (std::none_of(runs.begin(), runs.end(), lacks_id)) return;

  const std::vector<ws::Task> tasks = ws::load_tasks(root);
  const run::TaskIdFor id_for = [&tasks](const run::Run& r) {
    const auto match = std::find_if(tasks.begin(), tasks.end(),
                                    [&](const ws::Task& t) { return t.name == r.task; });
    return match == tasks.end() ? std::string() : match->id;
  };
  size_t filled = 0;
  for (run::Run& r : runs) {
    if (!r.task_id.empty()) continue;
    r.task_id = id_for(r);
    if (!r.task_id.empty()) ++filled;
  }
  // Runs whose task is gone keep their empty id for good; rewriting the file for
  // them would only repeat itself at every start.
  if (filled == 0) return;
  if (!run::backup_history(root)) return;
  (void)run::fill_history_task_ids(root, id_for);
}

}  // namespace app
