/*
 * Runs a shell command for each notification and keeps the latest failure for display. Accepted
 * jobs enter a bounded queue, and one worker thread, started by the first of them, takes them in
 * order and hands each to run_notify_command, which passes the texts through the environment. One
 * mutex guards the queue, the flags and the error; it is released while a command or callback
 * runs, so that submitting and reading the status need not wait for either.
 */
#include "run/notify_command.hpp"

#include <array>
#include <thread>

#include "i18n/i18n.hpp"
#include "platform/environment.hpp"
#include "proc/agent_process.hpp"
#include "stream/stream.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"

namespace run {

namespace {

constexpr std::array<const char*, 4> OWN_NAMES = {"FERRULE_EVENT", "FERRULE_TITLE", "FERRULE_BODY",
                                                  "FERRULE_TASK"};

bool is_notify_var(std::string_view entry) {
  for (const char* name : OWN_NAMES) {
    const std::string_view n(name);
    // The "=" must follow the name directly: "FERRULE_TASK=x" matches, while "FERRULE_TASKS=x" is
    // left in the environment.
    if (entry.size() > n.size() && entry.starts_with(n) && entry[n.size()] == '=') return true;
  }
  return false;
}

// The last non-empty line the command wrote, preferring its error output.
class LastLine {
 public:
  void take(std::string_view line) {
    const std::string text = shorten(line, 200);
    // Lines that shorten to nothing are passed over, so trailing blank output does not erase the
    // last message.
    if (!text.empty()) last_ = text;
  }
  const std::string& text() const { return last_; }

 private:
  std::string last_;
};

}  // namespace

std::vector<std::string> notify_environment(const Notification& note) {
  std::vector<std::string> env;
  for (std::string& entry : platform::child_environment()) {
    // Inherited entries with these names are left out first, so that each name appears once in the
    // result.
    if (!is_notify_var(entry)) env.push_back(std::move(entry));
  }
  // Environment values end at a NUL; none of the texts holds one that matters.
  auto value = [](const std::string& s) { return util::to_valid_utf8(s.substr(0, s.find('\0'))); };
  env.push_back("FERRULE_EVENT=" + value(note.event));
  env.push_back("FERRULE_TITLE=" + value(note.title));
  env.push_back("FERRULE_BODY=" + value(note.body));
  env.push_back("FERRULE_TASK=" + value(note.task));
  return env;
}

util::Status run_notify_command(const std::string& command, const Notification& note,
                                std::chrono::milliseconds limit) {
  // The texts are not spliced into the command string, so quotes or "$" in a title are not parsed
  // as shell syntax.
  Command cmd{"/bin/sh", {"-c", command}, "/", notify_environment(note)};
  LastLine out, err;
  Supervision sup;
  sup.limit = limit;
  sup.on_out = [&out](std::string_view line) { out.take(line); };
  sup.on_err = [&err](std::string_view line) { err.take(line); };
  const auto ended = run_agent(cmd, {}, sup);
  if (!ended) return util::fail(i18n::trf("通知命令没能启动：{e}", {{"e", ended.error()}}));
  if (ended->stop == StopReason::timeout) {
    // Rounding up means a limit of 1500 ms is reported as 2 seconds, and one below a second never
    // as 0.
    return util::fail(
        i18n::trf("通知命令 {s} 秒内没有结束，已被终止",
                  {{"s", std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count())}}));
  }
  if (ended->exit_code && *ended->exit_code == 0) return {};
  const std::string said = !err.text().empty() ? err.text() : out.text();
  if (!ended->exit_code)
    return util::fail(i18n::trf("通知命令被信号终止：{output}", {{"output", said}}));
  return util::fail(i18n::trf("通知命令失败（退出码 {code}）：{output}",
                              {{"code", std::to_string(*ended->exit_code)}, {"output", said}}));
}

bool NotifyCommands::submit(std::string command, Notification note, Done done) {
  if (command.empty()) return false;
  std::lock_guard lock(mutex_);
  if (ending_ || waiting_.size() >= WAITING_MAX) return false;
  waiting_.push_back({std::move(command), std::move(note), std::move(done)});
  // Checked under the mutex, so two simultaneous first submissions cannot start two threads.
  if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
  wake_.notify_one();
  return true;
}

NotifyCommands::~NotifyCommands() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    // Jobs dropped here never get their callback; the one under way still finishes and reports
    // before the join returns.
    waiting_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void NotifyCommands::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    if (ending_) return;
    Job job = std::move(waiting_.front());
    // The job leaves the queue before it runs, so one running job and WAITING_MAX waiting ones can
    // coexist.
    waiting_.pop_front();
    busy_ = true;
    lock.unlock();
    const util::Status outcome = run_notify_command(job.command, job.note, limit_);
    lock.lock();
    busy_ = false;
    if (outcome) {
      error_.reset();
    } else {
      error_ = outcome.error();
      failed_at_ = static_cast<int64_t>(util::unix_millis(util::Clock::now()) / 1000);
    }
    if (job.done) {
      // The callback runs unlocked because the mutex is not recursive: a callback that called
      // submit or status_json would otherwise deadlock.
      lock.unlock();
      job.done(outcome);
      lock.lock();
    }
  }
}

util::Json NotifyCommands::status_json() const {
  std::lock_guard lock(mutex_);
  return {{"error", error_ ? util::Json(*error_) : util::Json(nullptr)},
          {"failed_at", error_ ? util::Json(failed_at_) : util::Json(nullptr)},
          {"busy", busy_ || !waiting_.empty()}};
}

NotifyCommands& notify_commands() {
  // Left alive past static destruction: the engine's threads may notify late.
  static auto* runner = new NotifyCommands;
  return *runner;
}

}  // namespace run
