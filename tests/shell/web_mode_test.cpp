// The built executable in web mode: a real HTTP server on loopback, driven
// with an HTTP client and, for requests no polite client sends, a raw socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "platform/process.hpp"
#include "proc/agent_spawn.hpp"
#include "proc/spawn.hpp"
#include "testkit/temp_dir.hpp"
#include "util/files.hpp"
#include "util/json.hpp"

namespace {

namespace fs = std::filesystem;
using util::Json;

constexpr auto PATIENCE = std::chrono::seconds(30);  // only guards against a hang

// ferrule started in web mode on a free port with its own home, settings and
// workspace; killed with its whole group if a test ends early.
class WebFerrule {
 public:
  explicit WebFerrule(const fs::path& dir, std::vector<std::string> extra_env = {}) {
    const char* bin = std::getenv("FERRULE_BIN");
    if (bin == nullptr) throw std::runtime_error("FERRULE_BIN is not set");
    std::vector<std::string> env = {"HOME=" + (dir / "home").string(),
                                    "WORKHAND_SETTINGS=" + (dir / "settings.json").string(),
                                    "WORKHAND_WEB=127.0.0.1:0",
                                    "PATH=/usr/bin:/bin",
                                    "LANG=C",
                                    "SHELL=/bin/sh"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    auto child = run::spawn({bin, {}, dir, env});
    if (!child) throw std::runtime_error(child.error());
    child_ = std::move(*child);
    child_.in.reset();
    line_ = read_line();
  }
  ~WebFerrule() {
    if (child_.pid > 0) {
      ::kill(-child_.pid, SIGKILL);
      run::reap(child_.pid);
    }
  }

  const std::string& line() const { return line_; }
  pid_t pid() const { return child_.pid; }

  /// The exit code after `sig`; none when the process did not exit by itself.
  std::optional<int> end_with(int sig) {
    ::kill(child_.pid, sig);
    const auto code = run::reap(child_.pid);
    child_.pid = -1;
    return code;
  }

 private:
  std::string read_line() {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{child_.out.get(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(child_.out.get(), buf, sizeof buf);
      if (n == 0) break;
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  run::ChildProcess child_;
  std::string line_;
};

struct Served {
  int port = 0;
  std::string token;
};

Served parse_line(const std::string& line) {
  std::smatch m;
  static const std::regex shape(R"(^ferrule web: http://127\.0\.0\.1:(\d+)/#token=([^\s]+)\n$)");
  if (!std::regex_match(line, m, shape)) return {};
  return {std::stoi(m[1]), m[2]};
}

// Sends `text` as it is and returns the status code of the answer (0 if none).
int raw_request(int port, const std::string& text) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int status = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (got.find("\r\n") == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    if (got.rfind("HTTP/1.1 ", 0) == 0) status = std::stoi(got.substr(9, 3));
  }
  ::close(fd);
  return status;
}

class WebMode : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home");
    ferrule_ = std::make_unique<WebFerrule>(dir_.path(), extra_env());
    served_ = parse_line(ferrule_->line());
    ASSERT_NE(served_.port, 0) << "address line: " << ferrule_->line();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", served_.port);
    client_->set_read_timeout(30, 0);
  }
  virtual std::vector<std::string> extra_env() { return {"WORKHAND_WEB_TOKEN=test-token"}; }

  httplib::Headers auth() const { return {{"Authorization", "Bearer " + served_.token}}; }
  std::string authority() const { return "127.0.0.1:" + std::to_string(served_.port); }

  httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers) {
    return client_->Post(path.c_str(), headers, body, "application/json");
  }

  testkit::TempDir dir_;
  std::unique_ptr<WebFerrule> ferrule_;
  Served served_;
  std::unique_ptr<httplib::Client> client_;
};

class WebModeRandomToken : public WebMode {
  std::vector<std::string> extra_env() override { return {}; }
};

TEST_F(WebModeRandomToken, PrintsOneAddressLineWithTheRealPortAndARandomToken) {
  EXPECT_NE(served_.port, 0);
  EXPECT_TRUE(std::regex_match(served_.token, std::regex("[0-9a-f]{64}"))) << served_.token;
  auto res = post("/api/overview", "{}", auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(WebMode, ServesThePageWithItsSecurityHeaders) {
  EXPECT_EQ(served_.token, "test-token");
  struct Case {
    std::string path;
    int status;
    std::string type;
  };
  const std::vector<Case> cases = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/index.html", 200, "text/html; charset=utf-8"},
      {"/vendor/marked.min.js", 200, "text/javascript; charset=utf-8"},
      {"/api/version", 200, "application/json; charset=utf-8"},
      {"/nothing.js", 404, "application/json; charset=utf-8"},
      {"/package.json", 404, "application/json; charset=utf-8"},
  };
  for (const Case& c : cases) {
    auto res = client_->Get(c.path.c_str());
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data:; frame-src 'none'; object-src 'none'; connect-src 'self'")
        << c.path;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
  }
  auto version = client_->Get("/api/version");
  ASSERT_TRUE(version);
  EXPECT_TRUE(Json::parse(version->body).is_string()) << version->body;
  EXPECT_FALSE(Json::parse(version->body).get<std::string>().empty());
}

TEST_F(WebMode, CommandsAnswerWithTheStatusOfTheirOutcome) {
  struct Case {
    std::string label;
    std::string path;
    std::string body;
    httplib::Headers headers;
    int status;
    std::string answer;  // exact body; empty: not checked
  };
  const std::string bearer = "Bearer " + served_.token;
  const std::vector<Case> cases = {
      {"no token", "/api/overview", "{}", {}, 401, ""},
      {"wrong token", "/api/overview", "{}", {{"Authorization", "Bearer wrong"}}, 401, ""},
      {"token with more", "/api/overview", "{}", {{"Authorization", bearer + "x"}}, 401, ""},
      {"token in another scheme",
       "/api/overview",
       "{}",
       {{"Authorization", "Basic " + served_.token}},
       401,
       ""},
      {"foreign host",
       "/api/overview",
       "{}",
       {{"Authorization", bearer}, {"Host", "evil.example:" + std::to_string(served_.port)}},
       403,
       ""},
      {"another loopback name",
       "/api/overview",
       "{}",
       {{"Authorization", bearer}, {"Host", "localhost:" + std::to_string(served_.port)}},
       403,
       ""},
      {"foreign origin",
       "/api/overview",
       "{}",
       {{"Authorization", bearer}, {"Origin", "http://evil.example"}},
       403,
       ""},
      {"opaque origin",
       "/api/overview",
       "{}",
       {{"Authorization", bearer}, {"Origin", "null"}},
       403,
       ""},
      {"our origin",
       "/api/overview",
       "{}",
       {{"Authorization", bearer}, {"Origin", "http://" + authority()}},
       200,
       ""},
      {"wrong case",
       "/api/Overview",
       "{}",
       {{"Authorization", bearer}},
       400,
       R"("command Overview not found")"},
      {"not JSON",
       "/api/overview",
       "{",
       {{"Authorization", bearer}},
       400,
       R"("invalid args for command `overview`: not JSON")"},
      {"not an object",
       "/api/overview",
       "[1]",
       {{"Authorization", bearer}},
       400,
       R"("invalid args for command `overview`: expected a JSON object")"},
      {"negative limit",
       "/api/list_runs",
       R"({"limit":-1})",
       {{"Authorization", bearer}},
       400,
       R"("invalid args `limit` for command `list_runs`: expected a non-negative whole number")"},
      {"command's own failure",
       "/api/set_enabled",
       R"({"id":"t-none","enabled":true})",
       {{"Authorization", bearer}},
       422,
       R"("The task is missing")"},
      {"success", "/api/run_now", R"({"id":"t-none"})", {{"Authorization", bearer}}, 200, "true"},
      {"batch without token", "/batch", R"([{"cmd":"overview"}])", {}, 401, ""},
      {"batch from a foreign origin",
       "/batch",
       R"([{"cmd":"overview"}])",
       {{"Authorization", bearer}, {"Origin", "http://evil.example"}},
       403,
       ""},
      {"batch not an array",
       "/batch",
       R"({"cmd":"overview"})",
       {{"Authorization", bearer}},
       400,
       R"("a batch is an array of 1 to 16 calls")"},
  };
  for (const Case& c : cases) {
    auto res = post(c.path, c.body, c.headers);
    ASSERT_TRUE(res) << c.label;
    EXPECT_EQ(res->status, c.status) << c.label << ": " << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8") << c.label;
    if (!c.answer.empty()) {
      EXPECT_EQ(res->body, c.answer) << c.label;
    }
  }
}

TEST_F(WebMode, RefusesUnsafePathsAndOversizedBodies) {
  const std::string host = "Host: " + authority() + "\r\n";
  const std::string auth_line = "Authorization: Bearer " + served_.token + "\r\n";
  struct Case {
    std::string label;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"dot-dot", "GET /../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", 400},
      {"encoded dot-dot", "GET /vendor/%2e%2e/index.html HTTP/1.1\r\n" + host + "\r\n", 400},
      {"NUL in a command name",
       "POST /api/over%00view HTTP/1.1\r\n" + host + auth_line + "Content-Length: 2\r\n\r\n{}",
       400},
      {"no Host at all", "GET / HTTP/1.1\r\n\r\n", 403},
      {"page with the served Host", "GET / HTTP/1.1\r\n" + host + "\r\n", 200},
  };
  for (const Case& c : cases) EXPECT_EQ(raw_request(served_.port, c.request), c.status) << c.label;

  // A 10 MB body: refused from its declared length, without reading it all.
  const std::string big(10 * 1024 * 1024, 'x');
  auto res = post("/api/overview", big, auth());
  if (res) {
    EXPECT_EQ(res->status, 413);
  } else {
    EXPECT_EQ(raw_request(served_.port, "POST /api/overview HTTP/1.1\r\n" + host + auth_line +
                                            "Content-Length: " + std::to_string(big.size()) +
                                            "\r\n\r\n" + big.substr(0, 65536)),
              413);
  }
  // The server is still there.
  auto after = post("/api/overview", "{}", auth());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

// The stand-in agent records its stdin under its own process id, then works
// on until killed.
class WebModeWithAgent : public WebMode {
 protected:
  void SetUp() override {
    const fs::path home = dir_ / "home";
    testkit::write(home / ".local/bin/claude", "#!/bin/sh\ncat > '" + (dir_ / "agent.").string() +
                                                   "'$$.tmp\nmv '" + (dir_ / "agent.").string() +
                                                   "'$$.tmp '" + (dir_ / "agent.").string() +
                                                   "'$$\nsleep 600\n");
    ::chmod((home / ".local/bin/claude").c_str(), 0755);
    testkit::write(home / ".ferrule/任务/a.md",
                   "---\n定时: 每 1 分钟\n模式: 全自动\n---\ntask-body-marker\n");
    testkit::write(home / ".ferrule/确认/待确认/q.md", "---\n任务: a\n---\nmay I?\n");
    WebMode::SetUp();
  }

  // The process ids of started agents whose input holds `needle`.
  std::vector<int> agents_with(const std::string& needle) {
    std::vector<int> out;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("agent.", 0) != 0 || name.find(".tmp") != std::string::npos) continue;
      if (testkit::read(e.path()).find(needle) != std::string::npos)
        out.push_back(std::stoi(name.substr(6)));
    }
    return out;
  }

  template <class Cond>
  bool eventually(Cond cond) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
};

TEST_F(WebModeWithAgent, CommandsAnswerWhileADiscussionRunsAndSigtermEndsEveryAgent) {
  // The discussion blocks its request until its agent answers, which it never does.
  httplib::Client slow("127.0.0.1", served_.port);
  slow.set_read_timeout(60, 0);
  auto discussion = std::async(std::launch::async, [&] {
    return slow.Post("/api/discuss", auth(),
                     R"({"kind":"confirm","file":"q.md","message":"why this way?"})",
                     "application/json");
  });
  ASSERT_TRUE(eventually([&] { return !agents_with("why this way?").empty(); }));
  ASSERT_TRUE(eventually([&] { return !agents_with("task-body-marker").empty(); }))
      << "the task's run";

  auto res = post("/api/list_pending", R"({"kind":"confirm"})", auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(Json::parse(res->body).size(), 1u);
  auto overview = post("/api/overview", "{}", auth());
  ASSERT_TRUE(overview);
  EXPECT_TRUE(Json::parse(overview->body)["current"].is_object()) << overview->body;

  const std::vector<int> agents = agents_with("");
  ASSERT_EQ(agents.size(), 2u);
  EXPECT_EQ(ferrule_->end_with(SIGTERM), std::optional<int>(0));
  for (int pid : agents) {
    EXPECT_TRUE(eventually([&] { return platform::group_members(pid).empty(); }))
        << "agent group " << pid << " outlived ferrule";
  }
  (void)discussion.get();
  const std::string history = testkit::read(dir_ / "home/.ferrule/.workhand/runs.jsonl");
  EXPECT_NE(history.find(R"("status":"stopped")"), std::string::npos) << history;
}

struct Ended {
  std::optional<int> code;
  std::string err;
};

// Starts ferrule in web mode at `address` in `dir` and waits for it to end.
Ended start_and_wait(const fs::path& dir, const std::string& address) {
  const char* bin = std::getenv("FERRULE_BIN");
  if (bin == nullptr) throw std::runtime_error("FERRULE_BIN is not set");
  auto child =
      run::spawn({bin,
                  {},
                  dir,
                  {"HOME=" + dir.string(), "WORKHAND_SETTINGS=" + (dir / "settings.json").string(),
                   "WORKHAND_WEB=" + address, "PATH=/usr/bin:/bin", "SHELL=/bin/sh"}});
  if (!child) throw std::runtime_error(child.error());
  child->in.reset();
  Ended out;
  out.code = run::reap(child->pid);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(child->err.get(), buf, sizeof buf)) > 0)
    out.err.append(buf, static_cast<size_t>(n));
  return out;
}

TEST(WebModeStart, ANonLoopbackAddressIsRefusedBeforeAnythingIsTouched) {
  testkit::TempDir dir;
  const Ended ended = start_and_wait(dir.path(), "0.0.0.0:8765");
  EXPECT_EQ(ended.code, std::optional<int>(1));
  EXPECT_NE(ended.err.find("启动失败"), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("loopback"), std::string::npos) << ended.err;
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
  EXPECT_FALSE(fs::exists(dir / ".ferrule"));
}

TEST_F(WebMode, ASecondFerruleCannotShareThePort) {
  testkit::TempDir other;
  const Ended ended = start_and_wait(other.path(), authority());
  EXPECT_EQ(ended.code, std::optional<int>(1));
  EXPECT_NE(ended.err.find("启动失败"), std::string::npos) << ended.err;
  auto res = post("/api/overview", "{}", auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << "the first one still serves";
}

}  // namespace
