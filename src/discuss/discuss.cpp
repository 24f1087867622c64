#include "discuss/discuss.hpp"

#include "acct/env.hpp"
#include "acct/mask.hpp"
#include "discuss/own_entries.hpp"
#include "discuss/prompt.hpp"
#include "discuss/turns.hpp"
#include "i18n/i18n.hpp"
#include "proc/agent_files.hpp"
#include "proc/agent_process.hpp"
#include "proc/agent_record.hpp"
#include "proc/agent_spawn.hpp"
#include "proc/time_limit.hpp"
#include "run/prompt.hpp"
#include "util/clock.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/front_matter.hpp"
#include "ws/layout.hpp"
#include "ws/store_lock.hpp"
#include "ws/tasks.hpp"

namespace discuss {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t LIMIT_MINUTES = 60;
// The failure message quotes the start of the agent's error output; more than
// this is never kept, however much the agent writes there.
constexpr size_t STDERR_KEEP = size_t{1} << 20;

struct Snapshot {
  fs::path root;
  std::optional<fs::path> claude;
  std::string path;
};

Snapshot snapshot(const app::App& app) {
  app::Locked in = app.lock();
  return {in->root, in->claude, in->path};
}

std::string_view pending_dir(std::string_view kind) {
  return kind == "confirm" ? ws::CONFIRM_PENDING_DIR : ws::ACCEPT_PENDING_DIR;
}

// The project section of the run prompt of the task the sheet names.
std::string projects_of(const fs::path& root, const fs::path& sheet) {
  auto text = util::read_file(sheet);
  const ws::Front front = ws::split_front(text ? *text : std::string());
  const std::string* task_key = ws::header_value(front.header, "任务");
  if (!task_key) return {};
  auto task = ws::find_task(root, *task_key);
  return task ? project_section(run::build_prompt(root, *task)) : std::string();
}

struct AgentOutput {
  run::AgentEnd end;
  std::string out, err;
};

util::Result<AgentOutput> ask_agent(const Snapshot& s, const acct::Env& env,
                                    const std::string& prompt) {
  const std::string mark = run::new_agent_mark();
  const run::Command cmd =
      run::agent_command(*s.claude, run::reply_args(s.root / run::AGENT_SETTINGS_FILE), s.root,
                         s.path, env.vars, mark);
  AgentOutput got;
  run::Supervision sup;
  sup.limit = run::limit_for(LIMIT_MINUTES);
  sup.mark = mark;
  sup.on_out = [&](std::string_view line) {
    got.out += util::to_valid_utf8(line);
    got.out += '\n';
  };
  sup.on_err = [&](std::string_view line) {
    if (got.err.size() < STDERR_KEEP) got.err.append(line.substr(0, STDERR_KEEP)).push_back('\n');
  };
  std::optional<pid_t> started;
  sup.on_start = [&](pid_t pid) {
    started = pid;
    run::record_agent(s.root, run::describe_agent(pid, mark));
  };
  // The record goes also when a handler throws.
  struct Forget {
    const fs::path& root;
    const std::optional<pid_t>& pid;
    ~Forget() {
      if (pid) run::forget_agent(root, *pid);
    }
  } forget{s.root, started};
  auto end = run::run_agent(cmd, prompt, sup);
  if (!end) return util::fail(end.error());
  got.end = *end;
  return got;
}

// The first `n` code points of `text`.
std::string first_chars(std::string_view text, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) util::decode_utf8(text, pos);
  return std::string(text.substr(0, pos));
}

}  // namespace

util::Status append(const fs::path& path, const fs::path& own, std::string_view speaker,
                    std::string_view message) {
  // Deciding moves the sheet under the same lock: without it a rewrite could put a
  // sheet that was just decided back into the pending folder.
  const auto store = ws::lock_store();
  auto read = util::read_file(path);
  if (!read) return util::fail(read.error());
  // Whatever reads as the person's and is not among the person's own entries goes
  // escaped, also what the reply being appended holds.
  const std::vector<std::string> own_entries = read_own_entries(own);
  std::string text = neutralised(*read, own_entries);
  if (text.find("\n## 讨论") == std::string::npos) {
    text = std::string(util::trim_end(text)) + "\n\n## 讨论\n";
  }
  std::string entry = "**" + std::string(speaker) + "**（" +
                      util::format_local(util::Clock::now(), "%m/%d %H:%M") + "）：" +
                      std::string(util::trim(message));
  if (speaker != HUMAN) entry = neutralised(entry, {});
  text = std::string(util::trim_end(text)) + "\n\n" + entry + "\n";
  if (auto st = util::write_file_atomic(path, text); !st) return st;
  if (speaker == HUMAN) return add_own_entry(own, entry);
  return {};
}

util::Result<std::string> turn(const app::App& app, std::string_view kind, std::string_view file,
                               std::string_view message) {
  const Snapshot s = snapshot(app);
  if (!s.claude) return util::fail(i18n::tr("没找到 Claude Code"));
  if (file.find_first_of("/\\") != std::string_view::npos)
    return util::fail(i18n::tr("文件名不对"));
  if (kind != "confirm" && kind != "accept") return util::fail(i18n::tr("类别不对"));
  const std::string rel = std::string(pending_dir(kind)) + "/" + std::string(file);
  const fs::path sheet = s.root / rel;
  // Held to the end of the turn: meanwhile the sheet cannot be decided.
  const std::unique_ptr<TurnMark> discussing = begin_turn(sheet);
  if (!discussing) return util::fail(i18n::tr("这张单子已经处理掉了"));
  // Without this program's file the agent would run unguarded: refused before
  // the sheet changes.
  auto exe = run::guard_program();
  if (!exe) return util::fail(exe.error());
  const fs::path own = own_entries_file(s.root, rel);
  if (auto st = append(sheet, own, HUMAN, message); !st) return util::fail(st.error());

  run::write_agent_settings(s.root, *exe);
  const std::string projects = projects_of(s.root, sheet);
  // The turn's own scratch folder: a run ending meanwhile cannot take its key
  // files, and they go when the turn ends.
  const run::ScratchDir scratch(s.root, "discuss");
  const acct::Env env = acct::env_for_run(*exe, scratch.path());
  const std::string lang = i18n::ai_reply_lang();
  const std::string prompt = discussion_prompt({kind, rel, message, lang, projects, env.prompt});

  auto got = ask_agent(s, env, prompt);
  if (!got) return util::fail(i18n::trf("启动 Claude Code 失败：{e}", {{"e", got.error()}}));
  if (got->end.stop == run::StopReason::timeout) {
    return util::fail(i18n::tr("AI 60 分钟没做完，先停了"));
  }
  const acct::Masker masker(env.secrets);
  const std::string reply = masker.mask(util::trim(run::reply_text(got->out)));
  if (reply.empty()) {
    // Masked before the cut: a secret cut in two would no longer be recognised.
    const std::string x = first_chars(masker.mask(util::trim(util::to_valid_utf8(got->err))), 200);
    return util::fail(i18n::trf("AI 没有回复：{x}", {{"x", x}}));
  }
  // The reply goes into the sheet only while it is still pending.
  const auto store = ws::lock_store();
  if (util::entry_exists(sheet)) {
    if (auto st = append(sheet, own, AI, reply); !st) return util::fail(st.error());
  }
  return reply;
}

}  // namespace discuss
