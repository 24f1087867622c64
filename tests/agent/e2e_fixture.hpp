#pragma once
// Shared set-up of the end-to-end tests: a scripted model server on loopback,
// a throw-away home whose ~/.local/bin/claude runs the pinned agent CLI against
// it, a workspace with one task, and an in-memory keychain for accounts
// (the system keychain when FERRULE_E2E_SYSTEM_KEYCHAIN is set).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "acct/fake_keychain.hpp"
#include "app/app.hpp"
#include "proc/spawn.hpp"
#include "testkit/temp_dir.hpp"
#include "util/json.hpp"

namespace agent_test {

namespace fs = std::filesystem;
using util::Json;

/// Blocks of one scripted model reply.
Json say(const std::string& text);
Json tool(const std::string& name, Json input);

/// Processes whose command line (arguments joined by blanks) contains `needle`.
std::vector<int> processes_running(const std::string& needle);

/// A tool result the agent sent back to the model.
struct ToolResult {
  std::string text;
  bool is_error = false;
};

/// The scripted model server (model_server.js): started on construction,
/// stopped (its standard input closed, then reaped) on destruction.
class ModelServer {
 public:
  /// `turns`: an array of replies, each an array of `say`/`tool` blocks;
  /// `extra`: more members of the scenario ("fail", "silent").
  ModelServer(const fs::path& dir, const Json& turns, const Json& extra = Json::object());
  ~ModelServer();
  ModelServer(const ModelServer&) = delete;
  ModelServer& operator=(const ModelServer&) = delete;

  int port() const { return port_; }
  /// Every request body received so far, in order.
  std::vector<Json> requests() const;
  /// Every distinct tool result carried by those requests, in order.
  std::vector<ToolResult> tool_results() const;

 private:
  fs::path record_;
  run::ChildProcess child_;
  int port_ = 0;
};

class AgentE2E : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Starts the model server with `turns` (and the scenario's `extra`
  /// members) and points the agent wrapper at it.
  void script_model(const Json& turns, const Json& extra = Json::object());
  /// The state start-up would build: agent found by `run::find_claude`.
  app::App make_app();
  /// Queues the task and lets the worker run it; the run as recorded.
  run::Run run_task(app::App& state);

  /// The path of the wrapper that start-up finds in the home folder.
  fs::path wrapper() const { return home_ / ".local/bin/claude"; }

  testkit::TempDir dir_;
  fs::path home_, root_;
  std::string task_id_;
  acct_test::FakeKeychain keys_;
  std::optional<ModelServer> model_;

 private:
  std::optional<std::string> old_home_, old_data_;
};

}  // namespace agent_test
