/*
 * Puts the real agent CLI into a closed setting: a Node child process answers as the model, and a
 * shell script in a temporary home sends the CLI to it. A test calls script_model() first, because
 * that writes the script make_app() expects to find, and then run_task() to push one job through
 * the worker. The server records what it receives in a file, which requests() and tool_results()
 * read back for the checks. HOME, XDG_DATA_HOME and the keychain are process-wide, so SetUp()
 * replaces them and TearDown() puts them back.
 */
#include "agent/e2e_fixture.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "acct/keychain.hpp"
#include "i18n/i18n.hpp"
#include "proc/agent_path.hpp"
#include "proc/agent_spawn.hpp"
#include "run/engine.hpp"
#include "util/files.hpp"
#include "ws/layout.hpp"
#include "ws/tasks.hpp"

namespace agent_test {

namespace {

const fs::path CLI = fs::path(AGENT_TEST_DIR) / "node_modules/.bin/claude";

// Keeps unset apart from set but empty, so that restore_env() can remove a variable that was not
// there before. The value is copied because a later setenv() may invalidate the pointer.
std::optional<std::string> getenv_opt(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void restore_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// Content comes either as a plain string or as an array of blocks. Text blocks are joined without
// a separator and others are skipped, so text "a", an image and text "b" give "ab"; null gives an
// empty string.
std::string text_of(const Json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string out;
  if (content.is_array()) {
    for (const auto& part : content) {
      if (part.value("type", "") == "text") out += part.value("text", "");
    }
  }
  return out;
}

}  // namespace

std::vector<int> processes_running(const std::string& needle) {
  std::vector<int> out;
  std::error_code ec;
  // The error_code forms end the scan instead of throwing, so without a readable /proc the list is
  // empty.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Process folders have all-digit names: "1234" is kept, "self" is skipped. This also keeps
    // std::stoi below from meeting a name it cannot convert.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = testkit::read(it->path() / "cmdline");
    // The kernel separates arguments with NUL bytes; as blanks, a needle of several words such as
    // "tail -f x" can match.
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(needle) != std::string::npos) out.push_back(std::stoi(name));
  }
  return out;
}

Json say(const std::string& text) { return Json{{"text", text}}; }
Json tool(const std::string& name, Json input) {
  return Json{{"tool", name}, {"input", std::move(input)}};
}

ModelServer::ModelServer(const fs::path& dir, const Json& turns, const Json& extra)
    : record_(dir / "requests.jsonl") {
  const fs::path scenario = dir / "scenario.json";
  const fs::path port_file = dir / "port";
  Json doc = extra;
  // Set after copying the extra members, so the turns given here win over a "turns" member in
  // them.
  doc["turns"] = turns;
  testkit::write(scenario, doc.dump());
  std::vector<std::string> env;
  for (const auto& [name, value] : run::own_environment()) env.push_back(name + "=" + value);
  // env looks node up in PATH, which is why the environment of this process is handed on.
  auto child = run::spawn({"/usr/bin/env",
                           {"node", (fs::path(AGENT_TEST_DIR) / "model_server.js").string(),
                            scenario.string(), record_.string(), port_file.string()},
                           dir,
                           env});
  if (!child) throw std::runtime_error("model server: " + child.error());
  child_ = std::move(*child);
  // The server picks its port and reports it through the file. A missing or still empty file
  // leaves port_ at 0 and is tried again, up to 500 times 20 ms, about 10 s.
  for (int i = 0; i < 500 && port_ == 0; ++i) {
    if (auto text = util::read_file(port_file)) port_ = std::atoi(text->c_str());
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (port_ == 0) throw std::runtime_error("model server did not start");
}

ModelServer::~ModelServer() {
  // This has to come before reap(), which would otherwise wait for a server that is itself waiting
  // for its input to end.
  child_.in.reset();  // the server exits when its input ends
  run::reap(child_.pid);
}

std::vector<Json> ModelServer::requests() const {
  std::vector<Json> out;
  std::istringstream lines(testkit::read(record_));
  for (std::string line; std::getline(lines, line);) {
    // A line that does not parse, such as one still being written, is left out, so this can be
    // called while the agent runs.
    Json j = Json::parse(line, nullptr, false);
    if (j.is_object()) out.push_back(j.value("body", Json::object()));
  }
  return out;
}

std::vector<ToolResult> ModelServer::tool_results() const {
  std::vector<ToolResult> out;
  std::set<std::string> seen;
  for (const Json& body : requests()) {
    for (const Json& message : body.value("messages", Json::array())) {
      const Json content = message.value("content", Json());
      if (!content.is_array()) continue;
      for (const Json& block : content) {
        if (block.value("type", "") != "tool_result") continue;
        // The agent sends the whole conversation with every request, so old results come back. If
        // one request carries A and the next A and B, the second A is dropped by its id and the
        // list is A, B.
        if (!seen.insert(block.value("tool_use_id", "")).second) continue;
        out.push_back({text_of(block.value("content", Json())), block.value("is_error", false)});
      }
    }
  }
  return out;
}

void AgentE2E::SetUp() {
  ASSERT_TRUE(fs::exists(CLI)) << "the agent CLI is missing: run npm ci --prefix tests/agent";
  home_ = dir_ / "home";
  root_ = dir_ / "ws";
  old_home_ = getenv_opt("HOME");
  old_data_ = getenv_opt("XDG_DATA_HOME");
  ::setenv("HOME", home_.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  // The system keychain when the test runs against a private keyring daemon.
  if (!std::getenv("FERRULE_E2E_SYSTEM_KEYCHAIN")) acct::set_keychain(&keys_);
  // The tests compare messages word for word in this language.
  i18n::set("zh");
  ASSERT_TRUE(ws::ensure(root_).ok());
  ws::Task task;
  task.name = "日报";
  task.schedule = "每 5 分钟";
  // Tests that shorten the minute count on this number: 5 s with a minute of 1 s, 50 s with one of
  // 10 s.
  task.timeout_min = 5;
  task.mode = "auto";
  task.body = "整理今天的工作。";
  auto id = ws::save_task(root_, task);
  ASSERT_TRUE(id.ok()) << id.error();
  task_id_ = *id;
}

void AgentE2E::TearDown() {
  model_.reset();
  // keys_ is a member of the fixture, so the process-wide pointer to it must be cleared before the
  // fixture is destroyed.
  acct::set_keychain(nullptr);
  restore_env("HOME", old_home_);
  restore_env("XDG_DATA_HOME", old_data_);
}

void AgentE2E::script_model(const Json& turns, const Json& extra) {
  fs::create_directories(dir_ / "model");
  // The server must be up before the wrapper is written, since its port goes into the script. A
  // second call stops the old server and starts a new one.
  model_.emplace(dir_ / "model", turns, extra);
  const std::string port = std::to_string(model_->port());
  // Settings inherited from the tester's shell are cleared so they cannot lead the CLI to another
  // endpoint or model. exec replaces the shell, so the CLI keeps the process id that was started.
  testkit::write(wrapper(),
                 "#!/bin/sh\n"
                 "# The agent CLI of the end-to-end tests: it talks only to the scripted model.\n"
                 "unset ANTHROPIC_AUTH_TOKEN ANTHROPIC_MODEL ANTHROPIC_SMALL_FAST_MODEL "
                 "CLAUDE_CONFIG_DIR\n"
                 "export ANTHROPIC_BASE_URL=http://127.0.0.1:" +
                     port +
                     " ANTHROPIC_API_KEY=sk-ferrule-test\n"
                     "export CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 DISABLE_AUTOUPDATER=1 "
                     "IS_SANDBOX=1\n"
                     "exec '" +
                     CLI.string() + "' \"$@\"\n");
  chmod(wrapper().c_str(), 0755);
}

app::App AgentE2E::make_app() {
  app::Inner inner;
  inner.root = root_;
  // A fixed search path, so the PATH of the tester's shell has no say in which agent is found.
  inner.path = "/usr/local/bin:/usr/bin:/bin";
  inner.claude = run::find_claude(inner.path);
  EXPECT_EQ(inner.claude, wrapper()) << "start-up finds the agent in ~/.local/bin";
  return app::App(std::move(inner));
}

run::Run AgentE2E::run_task(app::App& state) {
  run::NoNotifier none;
  state.enqueue(task_id_);
  // work_once() returns after the job has ended, so the last run is the finished one. No hold may
  // be in force, or the job is not taken.
  EXPECT_TRUE(run::work_once(state, none));
  return state.lock()->runs.back();
}

}  // namespace agent_test
