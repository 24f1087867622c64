#include <thread>

#include "run/engine.hpp"
#include "sched/schedule.hpp"
#include "ws/tasks.hpp"

namespace run {

namespace {

void look(app::App& app, util::Instant now) {
  std::filesystem::path root;
  {
    app::Locked in = app.lock();
    if (in->paused || in->hold) return;  // a hold keeps the queue as it is
    root = in->root;
  }
  for (const ws::Task& task : ws::load_tasks(root)) {
    if (!task.enabled) continue;
    auto schedule = sched::parse(task.schedule);
    if (!schedule) continue;  // the task rows show the error
    if (sched::due(*schedule, app.last_start(task.id), now)) app.enqueue(task.id);
  }
}

}  // namespace

void schedule_once(app::App app, util::Instant now) {
  try {
    look(app, now);
  } catch (const std::exception&) {
    // One bad look (such as memory running out on a huge task file) must not
    // end the process; the next look tries again.
  }
}

void scheduler(app::App app) {
  while (true) {
    schedule_once(app, util::Clock::now());
    std::this_thread::sleep_for(SCHEDULER_PERIOD);
  }
}

}  // namespace run
