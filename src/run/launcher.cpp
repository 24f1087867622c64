#include "run/launcher.hpp"

#include <algorithm>

#include "acct/env.hpp"
#include "acct/mask.hpp"
#include "app/flags.hpp"
#include "i18n/i18n.hpp"
#include "proc/agent_cli.hpp"
#include "proc/agent_files.hpp"
#include "proc/agent_record.hpp"
#include "proc/agent_spawn.hpp"
#include "proc/time_limit.hpp"
#include "run/output_lines.hpp"
#include "run/prompt.hpp"
#include "run/stream_push.hpp"
#include "util/clock.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace run {

namespace fs = std::filesystem;

namespace {

// The failure message quotes the stderr tail; a line longer than this (in
// bytes) is cut, so that a flood without line feeds cannot fill the memory.
constexpr size_t STDERR_LINE_MAX = 4096;

const char* const INTERRUPTED = "ferrule 退出时中断了这次运行，下次定时会重新处理";

// What one launch keeps while the agent runs. Its destructor is the launch's
// clean-up, so that an exception cannot skip it: the agent's record and the
// scratch folder (key files) go whatever happened.
struct Launch {
  const app::App& app;
  const fs::path& root;
  const fs::path& log;
  uint64_t run_id;
  app::StopSignal::Ticket stop_ticket;
  const RunOptions& options;
  ScratchDir scratch;
  acct::Env env;
  acct::Masker masker;
  OutputLines output{masker};
  std::optional<util::AppendFile> log_file;  // the run's log, opened once by run()
  std::string mark = new_agent_mark();
  Observed seen;
  std::optional<pid_t> started;  // the agent, once it runs
  // Read by the supervisor on the same thread as the line handlers.
  uint64_t progress_lines = 0;

  Launch(const app::App& a, const fs::path& r, const fs::path& l, uint64_t id,
         app::StopSignal::Ticket ticket, const RunOptions& opts, const fs::path& exe)
      : app(a),
        root(r),
        log(l),
        run_id(id),
        stop_ticket(ticket),
        options(opts),
        scratch(r, "run"),
        env(acct::env_for_run(exe, scratch.path())),
        masker(env.secrets) {}
  ~Launch() {
    if (started) forget_agent(root, *started);
  }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  util::AppendFile* log_out() { return log_file ? &*log_file : nullptr; }

  bool user_stopped() const { return app.stop().signalled_since(stop_ticket); }

  void step(const char* kind, const std::string& text, const Source& source = {}) {
    push_step(app, run_id, Step{now_hms(), kind, masker.mask(text), masked(source)}, log_out());
  }
  Source masked(Source source) const {
    for (auto& var : source.vars) var.second = masker.mask(var.second);
    return source;
  }

  void on_out(std::string_view raw) {
    LineEvents events = output.take(raw, log_out());
    for (auto& s : events.steps) push_step(app, run_id, std::move(s), log_out());
    if (events.progress) ++progress_lines;
    if (events.result) seen.result = std::move(events.result);
    if (events.rate_limit && events.rate_limit->status == "rejected")
      seen.rejected = std::move(events.rate_limit);
    if (events.retry) seen.last_retry = std::move(events.retry);
    if (events.api_key_source) seen.api_key_source = std::move(events.api_key_source);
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

  // The time limit, the user's stop (any since the job was taken), quitting
  // (an agent started just after the exit hook looked must not outlive the
  // process) and the line handlers.
  Supervision supervision(const ws::Task& task) {
    Supervision sup;
    sup.limit = limit_for(task.timeout_min);
    sup.mark = mark;
    sup.stop_requested = [this] { return user_stopped() || QUITTING.load(); };
    sup.on_start = [this, name = task.name](pid_t pid) {
      started = pid;
      record_agent(root, describe_agent(pid, mark));
      set_pid(static_cast<uint32_t>(pid));
      const i18n::Vars vars = {{"name", name}};
      step("say", i18n::trf("开始运行「{name}」", vars), Source{"开始运行「{name}」", vars});
    };
    sup.on_out = [this](std::string_view line) { on_out(line); };
    sup.on_err = [this](std::string_view line) { on_err(line); };
    sup.on_before_reap = [this] { set_pid(std::nullopt); };
    sup.stall = limit_for(options.stall_min);
    sup.progress = [this] { return progress_lines; };
    sup.result_grace = limit_minute();
    sup.result_written = [this] { return seen.result.has_value(); };
    return sup;
  }

  // Classifies and masks the ending once the agent has been reaped.
  Ending classified(const ws::Task& task, const AgentEnd& ended) {
    seen.stop = ended.stop;
    seen.exit_code = ended.exit_code;
    seen.quitting = QUITTING.load();
    // A limit of 0 minutes is applied as 1; the message names what was applied.
    seen.timeout_min = std::max<uint64_t>(1, task.timeout_min);
    seen.stall_min = std::max<uint64_t>(1, options.stall_min);
    seen.run_budget_usd = options.run_budget_usd;
    if (seen.stop == StopReason::stopped && !user_stopped()) {
      return own_ending("stopped", INTERRUPTED);  // ended because ferrule quits
    }
    return failed_or(classify(seen, util::unix_seconds(util::Clock::now())));
  }

  Ending failed_or(Ending ending) const {
    ending.summary = masker.mask(ending.summary);
    ending.source = masked(std::move(ending.source));
    return ending;
  }
  Ending failed(std::string_view zh, const i18n::Vars& vars) const {
    return failed_or(own_ending("failed", zh, vars));
  }

  // The final step, for a run whose agent started.
  void close(const Ending& ending) {
    if (started) step(ending.status == "ok" ? "done" : "err", ending.summary, ending.source);
  }

  Ending run(const ws::Task& task, const fs::path& claude, const std::string& search_path);
};

Ending Launch::run(const ws::Task& task, const fs::path& claude, const std::string& search_path) {
  std::string prompt = build_prompt(root, task) + env.prompt;
  if (!options.resume_session.empty()) prompt += resume_note();
  (void)util::make_dirs(log.parent_path());
  if (auto made = util::write_file_atomic(log, ""); !made) {
    return failed("写日志失败：{e}", {{"e", made.error()}});
  }
  // One open for the whole run; every line still reaches the file as it is read.
  if (auto opened = util::AppendFile::open(log)) log_file = std::move(*opened);
  // A stop or the exit that came while the run was being prepared.
  if (user_stopped()) return own_ending("stopped", "已手动停止");
  if (QUITTING.load()) return own_ending("stopped", INTERRUPTED);
  std::vector<std::string> args = run_args(root / AGENT_SETTINGS_FILE);
  add_run_options(args, options.resume_session, options.run_budget_usd);
  const Command cmd = agent_command(claude, args, root, search_path, env.vars, mark);
  auto ended = run_agent(cmd, prompt, supervision(task));
  if (!ended) return failed("启动 Claude Code 失败：{e}", {{"e", ended.error()}});
  return classified(task, *ended);
}

}  // namespace

Ending internal_error(std::string_view what) {
  return own_ending("failed", "运行时内部出错：{e}", {{"e", std::string(what)}});
}

Ending exec(const app::App& app, const fs::path& root, const ws::Task& task, const fs::path& claude,
            const std::string& search_path, const fs::path& log, uint64_t run_id,
            app::StopSignal::Ticket stop_ticket, const RunOptions& options) {
  auto exe = guard_program();
  if (!exe) return Ending{"failed", exe.error()};
  write_agent_settings(root, *exe);
  Launch launch(app, root, log, run_id, stop_ticket, options, *exe);
  Ending ending;
  try {
    ending = launch.run(task, claude, search_path);
  } catch (const std::exception& e) {
    // Such as memory running out on a huge file or output: this run fails, the
    // worker goes on.
    ending = launch.failed_or(internal_error(e.what()));
  }
  launch.close(ending);
  return ending;
}

}  // namespace run
