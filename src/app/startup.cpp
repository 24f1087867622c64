#include "app/startup.hpp"

#include "app/fill_task_ids.hpp"
#include "app/flags.hpp"
#include "i18n/i18n.hpp"
#include "platform/dynlib.hpp"
#include "platform/platform.hpp"
#include "proc/agent_path.hpp"
#include "ws/layout.hpp"

namespace app {

namespace fs = std::filesystem;

fs::path resolve_root(const Settings& settings, const std::optional<fs::path>& home) {
  if (settings.root) return fs::path(*settings.root);
  if (home) return *home / ".ferrule";
  return ".ferrule";
}

void repair_interrupted(std::vector<run::Run>& runs) {
  for (run::Run& r : runs) {
    if (r.status != "running") continue;
    r.status = "stopped";
    static constexpr const char* interrupted = "ferrule 退出时中断了这次运行，下次定时会重新处理";
    r.summary = i18n::tr(interrupted);
    r.summary_source = run::Source{interrupted, {}};
  }
}

util::Result<App> start() {
  if (auto folder = check_data_folder(); !folder) return util::fail(folder.error());
  // Now, while the file is surely there: an upgrade may replace or remove it
  // later, and every agent start must still name the installed path.
  (void)platform::own_executable();
  const Settings settings = load_settings();
  // The language comes first so that every text made below is in it.
  i18n::set(settings.lang);
  const fs::path root = resolve_root(settings, platform::home_dir());
  (void)ws::ensure(root);
  std::string path = run::login_path();

  std::vector<run::Run> runs = App::load_runs(root);
  fill_task_ids(root, runs);
  repair_interrupted(runs);
  run::ACCEPT.store(settings.accept);
  auto claude = run::find_claude(path);

  Inner inner;
  inner.root = root;
  inner.paused = settings.paused;
  inner.prefs = settings.prefs;
  inner.runs = std::move(runs);
  inner.path = std::move(path);
  inner.claude = std::move(claude);
  App app(std::move(inner));
  app.save_settings();
  return {std::move(app)};
}

}  // namespace app
