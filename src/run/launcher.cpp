#include "run/launcher.hpp"

#include <algorithm>

#include "acct/env.hpp"
#include "acct/mask.hpp"
#include "i18n/i18n.hpp"
#include "platform/dynlib.hpp"
#include "run/agent_record.hpp"
#include "run/agent_spawn.hpp"
#include "run/flags.hpp"
#include "run/prompt.hpp"
#include "run/stream_push.hpp"
#include "run/time_limit.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/layout.hpp"

namespace run {

namespace fs = std::filesystem;

namespace {

// The failure message quotes the stderr tail; a line longer than this (in
// bytes) is cut, so that a flood without line feeds cannot fill the memory.
constexpr size_t STDERR_LINE_MAX = 4096;

// What one launch keeps while the agent runs.
struct Launch {
  const app::App& app;
  const fs::path& log;
  uint64_t run_id;
  acct::Env env;
  acct::Masker masker;
  std::string mark;  // see new_agent_mark
  Observed seen;

  void step(const char* kind, const std::string& text) {
    push_step(app, run_id, Step{now_hms(), kind, masker.mask(text)}, log);
  }

  void on_out(std::string_view raw) {
    const std::string masked = masker.mask(util::to_valid_utf8(raw));
    (void)util::append_file(log, masked + "\n");  // best effort, as every log write
    LineEvents events = parse_line(masked, masker);
    for (auto& s : events.steps) push_step(app, run_id, std::move(s), log);
    if (events.result) seen.result = std::move(events.result);
  }

  void on_err(std::string_view raw) {
    std::string line = masker.mask(util::to_valid_utf8(raw));
    // Cut after masking, so that no part of a secret can survive the cut.
    if (line.size() > STDERR_LINE_MAX)
      line = util::to_valid_utf8(line.substr(0, STDERR_LINE_MAX)) + "…";
    seen.stderr_tail.push_back(std::move(line));
    if (seen.stderr_tail.size() > STDERR_TAIL_LINES) seen.stderr_tail.pop_front();
  }

  void set_pid(std::optional<uint32_t> pid) { app.lock()->pid = pid; }

  // The time limit, the user's stop (sent after this call) and the line handlers.
  Supervision supervision(const fs::path& root, const ws::Task& task) {
    Supervision sup;
    sup.limit = limit_for(task.timeout_min);
    sup.mark = mark;
    sup.stop_requested = [this, ticket = app.stop().ticket()] {
      return app.stop().signalled_since(ticket);
    };
    sup.on_start = [this, root, name = task.name](pid_t pid) {
      record_agent(root, describe_agent(pid, mark));
      set_pid(static_cast<uint32_t>(pid));
      step("say", i18n::trf("开始运行「{name}」", {{"name", name}}));
    };
    sup.on_out = [this](std::string_view line) { on_out(line); };
    sup.on_err = [this](std::string_view line) { on_err(line); };
    sup.on_before_reap = [this] { set_pid(std::nullopt); };
    return sup;
  }

  // Classifies, masks and cleans up after the agent has been reaped.
  Ending finish(const fs::path& root, const ws::Task& task, const AgentEnd& ended) {
    forget_agent(root, ended.pid);
    seen.stop = ended.stop;
    seen.exit_code = ended.exit_code;
    seen.quitting = QUITTING.load();
    // A limit of 0 minutes is applied as 1; the message names what was applied.
    seen.timeout_min = std::max<uint64_t>(1, task.timeout_min);
    Ending ending = classify(seen);
    ending.summary = masker.mask(ending.summary);
    clear_files(root / ws::TMP_DIR);
    step(ending.status == "ok" ? "done" : "err", ending.summary);
    return ending;
  }

  Ending failed(const std::string& summary) const { return Ending{"failed", masker.mask(summary)}; }
};

fs::path executable() {
  auto exe = platform::executable_path();
  return exe ? *exe : fs::path();
}

// Steps 1 to 3: the hook settings file and the scratch folder; failures ignored.
void prepare_workspace(const fs::path& root, const fs::path& exe) {
  (void)util::make_dirs(root / ws::STATE_DIR);
  (void)util::write_file_atomic(root / AGENT_SETTINGS_FILE,
                                agent_settings_json(util::path_text(exe)));
  (void)util::make_dirs(root / ws::TMP_DIR);
}

}  // namespace

Ending exec(const app::App& app, const fs::path& root, const ws::Task& task, const fs::path& claude,
            const std::string& search_path, const fs::path& log, uint64_t run_id) {
  const fs::path exe = executable();
  prepare_workspace(root, exe);
  acct::Env env = acct::env_for_run(exe, root / ws::TMP_DIR);
  acct::Masker masker(env.secrets);
  Launch l{app, log, run_id, std::move(env), std::move(masker), new_agent_mark(), {}};
  const std::string prompt = build_prompt(root, task) + l.env.prompt;

  (void)util::make_dirs(log.parent_path());
  if (auto made = util::write_file_atomic(log, ""); !made) {
    return l.failed(i18n::trf("写日志失败：{e}", {{"e", made.error()}}));
  }
  const Command cmd = agent_command(claude, run_args(root / AGENT_SETTINGS_FILE), root, search_path,
                                    l.env.vars, l.mark);
  auto ended = run_agent(cmd, prompt, l.supervision(root, task));
  if (!ended) return l.failed(i18n::trf("启动 Claude Code 失败：{e}", {{"e", ended.error()}}));
  return l.finish(root, task, *ended);
}

}  // namespace run
