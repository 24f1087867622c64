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
#include <sstream>
#include <thread>

#include "platform/process.hpp"
#include "proc/agent_spawn.hpp"
#include "proc/spawn.hpp"
#include "shell/web_ferrule.hpp"
#include "testkit/temp_dir.hpp"
#include "util/files.hpp"
#include "util/json.hpp"

namespace {

namespace fs = std::filesystem;
using util::Json;

using webtest::PATIENCE;
using webtest::raw_request;
using webtest::Served;
using webtest::WebFerrule;

// Each test gets its own directory, its own ferrule process and an HTTP client aimed at the port
// that process printed. Members are destroyed in reverse order of declaration, so the client goes
// first, then the process handle, and the directory last. Keep `dir_` ahead of `ferrule_`.
class WebMode : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home");
    // extra_env() is called from SetUp, not from a constructor, so the override of a derived
    // fixture takes effect.
    ferrule_ = std::make_unique<WebFerrule>(dir_.path(), extra_env());
    served_ = webtest::parse_line(ferrule_->line());
    // Port 0 marks an address line that gave no usable port. A fatal failure in SetUp keeps the
    // test body from running, so tests may take the port and the client as given.
    ASSERT_NE(served_.port, 0) << "address line: " << ferrule_->line();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", served_.port);
    client_->set_read_timeout(30, 0);
  }
  // Extra environment entries for the process, as NAME=value. Here they fix the long-term token,
  // so that auth() can be built from a known value.
  virtual std::vector<std::string> extra_env() {
    return {std::string("WORKHAND_WEB_TOKEN=") + webtest::TOKEN};
  }

  httplib::Headers auth() const { return {{"Authorization", std::string("Bearer ") + webtest::TOKEN}}; }
  // The Host value the server accepts. It must be the numeric form: the table in
  // CommandsAnswerWithTheStatusOfTheirOutcome expects 403 for `localhost` with the same port.
  std::string authority() const { return "127.0.0.1:" + std::to_string(served_.port); }

  // The result is false when no response arrived at all, so callers test it before they read the
  // status or the body.
  httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers) {
    return client_->Post(path.c_str(), headers, body, "application/json");
  }

  testkit::TempDir dir_;
  std::unique_ptr<WebFerrule> ferrule_;
  Served served_;
  std::unique_ptr<httplib::Client> client_;
};

// Starts ferrule without WORKHAND_WEB_TOKEN. The rest of the setup is inherited, so the printed
// line still has to give a port and a code.
class WebModeRandomToken : public WebMode {
  std::vector<std::string> extra_env() override { return {}; }
};

TEST_F(WebModeRandomToken, PrintsOneAddressLineWithTheRealPortAndAOneTimeCode) {
  EXPECT_NE(served_.port, 0);
  EXPECT_TRUE(std::regex_match(served_.code, std::regex("[0-9a-f]{64}"))) << served_.code;
  // The bearer attempt comes first on purpose: the sign-in below then also shows that a refused
  // attempt does not use up the code.
  auto as_bearer = post("/api/overview", "{}", {{"Authorization", "Bearer " + served_.code}});
  ASSERT_TRUE(as_bearer);
  EXPECT_EQ(as_bearer->status, 401) << "the code only signs in";
  auto signed_in = post("/signin", Json{{"code", served_.code}}.dump(), {});
  ASSERT_TRUE(signed_in);
  EXPECT_EQ(signed_in->status, 204);
}

// How many header lines named `name` (any case) a response head has.
size_t header_lines(const std::string& head, const std::string& name) {
  size_t count = 0;
  std::istringstream lines(head);
  for (std::string line; std::getline(lines, line);) {
    // The length check must come first, since it keeps both the index and the comparison inside
    // the line. The colon has to follow the name directly: for `Content-Type`, 12 characters long,
    // line[12] must be ':', so a header such as `Content-Type-Other` is not counted.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      ++count;
  }
  return count;
}

// Responses are read as raw text, because a header sent twice has to show up as two lines. The
// table mixes pages, a script, commands and refusals, so an early refusal that skips the common
// headers fails here as well.
TEST_F(WebMode, ServesThePageWithItsSecurityHeadersOnceOnEveryAnswer) {
  EXPECT_NE(served_.code, webtest::TOKEN) << "the printed line never shows the long-term token";
  const std::string host = "Host: " + authority() + "\r\n";
  const std::string auth_line = std::string("Authorization: Bearer ") + webtest::TOKEN + "\r\n";
  struct Case {
    std::string request;
    int status;
    std::string type;
  };
  // The 413 case declares 2000000 bytes and sends none, so its answer has to come from the head
  // alone. The two overview calls with a `{}` body differ only in the Authorization line, which
  // turns 401 into 200.
  const std::vector<Case> cases = {
      {"GET / HTTP/1.1\r\n" + host + "\r\n", 200, "text/html; charset=utf-8"},
      {"GET /index.html HTTP/1.1\r\n" + host + "\r\n", 200, "text/html; charset=utf-8"},
      {"GET /vendor/marked.min.js HTTP/1.1\r\n" + host + "\r\n", 200,
       "text/javascript; charset=utf-8"},
      {"GET /api/version HTTP/1.1\r\n" + host + "\r\n", 200, "application/json; charset=utf-8"},
      {"GET /nothing.js HTTP/1.1\r\n" + host + "\r\n", 404, "application/json; charset=utf-8"},
      {"GET /package.json HTTP/1.1\r\n" + host + "\r\n", 404, "application/json; charset=utf-8"},
      {"POST /api/overview HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}", 401,
       "application/json; charset=utf-8"},
      {"GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403, "application/json; charset=utf-8"},
      {"POST /api/overview HTTP/1.1\r\n" + host + auth_line + "Content-Length: 2000000\r\n\r\n",
       413, "application/json; charset=utf-8"},
      {"POST /api/overview HTTP/1.1\r\n" + host + auth_line + "Content-Length: 2\r\n\r\n{}", 200,
       "application/json; charset=utf-8"},
  };
  // Headers that must appear exactly once, with exactly this value, in the answer to every case
  // above.
  const std::vector<std::pair<std::string, std::string>> once = {
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
       "img-src 'self' data:; frame-src 'none'; object-src 'none'; connect-src 'self'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  for (const Case& c : cases) {
    // The request line up to its CR names the case in failure messages.
    const std::string label = c.request.substr(0, c.request.find('\r'));
    const int fd = webtest::connect_to(served_.port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(webtest::send_all(fd, c.request));
    const std::string head = webtest::read_head(fd);
    ::close(fd);
    EXPECT_EQ(webtest::status_of(head), c.status) << label;
    // The line breaks on both sides tie the match to a whole header line, so a longer value or a
    // name that merely ends the same way does not pass. This search is case-sensitive while
    // header_lines() is not, so a second copy in other letter case is still counted.
    EXPECT_NE(head.find("\r\nContent-Type: " + c.type + "\r\n"), std::string::npos) << label << head;
    EXPECT_EQ(header_lines(head, "Content-Type"), 1u) << label << head;
    for (const auto& [name, value] : once) {
      EXPECT_EQ(header_lines(head, name), 1u) << label << ": " << name << "\n" << head;
      EXPECT_NE(head.find("\r\n" + name + ": " + value + "\r\n"), std::string::npos) << label;
    }
  }
  // No Authorization header is sent: the version can be read before signing in.
  auto version = client_->Get("/api/version");
  ASSERT_TRUE(version);
  EXPECT_TRUE(Json::parse(version->body).is_string()) << version->body;
  EXPECT_FALSE(Json::parse(version->body).get<std::string>().empty());
}

// Follows one code through its life: it is exchanged for a cookie, refused on reuse and replaced
// by a new code. The steps build on each other, since the refusals need the first code already
// used and the second still unused.
TEST_F(WebMode, APrintedCodeSignsInOnceForACookieThatOpensTheCommands) {
  // The group captures the 64 hex digits of the session. regex_match has to cover the whole header
  // value, so a missing, added or reordered attribute leaves the returned cookie empty.
  const std::string cookie_shape =
      "ferrule_session=([0-9a-f]{64}); HttpOnly; SameSite=Strict; Path=/";
  // Signs in with `code` and returns the status and the cookie to send back.
  auto sign_in = [&](const std::string& code, httplib::Headers headers = {}) {
    auto res = post("/signin", Json{{"code", code}}.dump(), headers);
    // A request without a response becomes status 0 and an empty cookie, which fails the
    // comparison in the caller instead of dereferencing an empty result.
    std::pair<int, std::string> out{res ? res->status : 0, ""};
    std::smatch m;
    // The match results point into this string, so it has to be a named variable that lives until
    // the group has been read.
    const std::string set = res ? res->get_header_value("Set-Cookie") : "";
    if (std::regex_match(set, m, std::regex(cookie_shape))) out.second = "ferrule_session=" + m[1].str();
    return out;
  };
  auto status_with = [&](const std::string& path, const std::string& body, const std::string& cookie) {
    // Another cookie goes in front, so the server has to pick its own out of a list.
    auto res = post(path, body, {{"Cookie", "theme=dark; " + cookie}});
    return res ? res->status : 0;
  };

  const auto [first_status, cookie] = sign_in(served_.code);
  // Fatal, because everything below relies on this code being spent and on a working cookie.
  ASSERT_EQ(first_status, 204);
  ASSERT_FALSE(cookie.empty()) << "Set-Cookie has the form " << cookie_shape;
  EXPECT_EQ(status_with("/api/overview", "{}", cookie), 200);
  EXPECT_EQ(status_with("/batch", R"([{"cmd":"overview"}])", cookie), 200);

  // The used code is spent; a new line carries a new one.
  const Served next = webtest::parse_line(ferrule_->next_line());
  // Same process and same port; only the code has changed.
  EXPECT_EQ(next.port, served_.port);
  EXPECT_NE(next.code, served_.code);
  struct Refused {
    std::string label;
    std::string code;
    httplib::Headers headers;
    int status;
  };
  // The first three fail on the code itself and give 401. The last one carries a valid code, but
  // its foreign Origin gives 403.
  const std::vector<Refused> refused = {
      {"the used code", served_.code, {}, 401},
      {"a wrong code", "0123", {}, 401},
      {"an empty code", "", {}, 401},
      {"the new code from another site", next.code, {{"Origin", "http://evil.example"}}, 403},
  };
  for (const Refused& r : refused) EXPECT_EQ(sign_in(r.code, r.headers).first, r.status) << r.label;
  auto not_json = post("/signin", "{", {});
  ASSERT_TRUE(not_json);
  EXPECT_EQ(not_json->status, 400);
  auto by_get = client_->Get("/signin");
  ASSERT_TRUE(by_get);
  EXPECT_EQ(by_get->status, 405);

  // The long-term token signs in too, and the new code still works once.
  EXPECT_EQ(sign_in(webtest::TOKEN).first, 204);
  // 204 and then 401 show single use. The first also shows that neither the refused cross-site
  // attempt nor the sign-in with the token used this code up.
  EXPECT_EQ(sign_in(next.code).first, 204);
  EXPECT_EQ(sign_in(next.code).first, 401);

  // Three forms: a value of the right length, an empty value, and the real session value under
  // another name. `ferrule_session=` has 16 characters, so substr(16) leaves just the hex digits.
  for (const std::string& forged : {std::string("ferrule_session=") + std::string(64, '0'),
                                    std::string("ferrule_session="), std::string("other=") + cookie.substr(16)})
    EXPECT_EQ(status_with("/api/overview", "{}", forged), 401) << forged;

  // Sessions live in memory: another ferrule (or this one restarted) refuses them.
  testkit::TempDir other_dir;
  fs::create_directories(other_dir / "home");
  // The second process gets the same long-term token, so a different token cannot be the reason
  // why the cookie is refused.
  WebFerrule other(other_dir.path(), {std::string("WORKHAND_WEB_TOKEN=") + webtest::TOKEN});
  const Served restarted = webtest::parse_line(other.line());
  ASSERT_NE(restarted.port, 0);
  httplib::Client other_client("127.0.0.1", restarted.port);
  auto stale = other_client.Post("/api/overview", {{"Cookie", cookie}}, "{}", "application/json");
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 401);
}

// One table for the mapping from outcome to status: 401 for missing or wrong credentials, 403 for
// a wrong Host or Origin, 400 for a call that is malformed or names no command, 422 for a command
// that ran and failed, 200 for success.
TEST_F(WebMode, CommandsAnswerWithTheStatusOfTheirOutcome) {
  struct Case {
    std::string label;
    std::string path;
    std::string body;
    httplib::Headers headers;
    int status;
    std::string answer;  // exact body; empty: not checked
  };
  const std::string bearer = std::string("Bearer ") + webtest::TOKEN;
  // The token has to match in full and under the Bearer scheme: one extra character already gives
  // 401. The Host and Origin refusals carry a valid token, so only those headers can cause the
  // 403. Note the two calls with the unknown id `t-none`: set_enabled reports a failure, while
  // run_now answers true.
  const std::vector<Case> cases = {
      {"no token", "/api/overview", "{}", {}, 401, ""},
      {"wrong token", "/api/overview", "{}", {{"Authorization", "Bearer wrong"}}, 401, ""},
      {"token with more", "/api/overview", "{}", {{"Authorization", bearer + "x"}}, 401, ""},
      {"token in another scheme",
       "/api/overview",
       "{}",
       {{"Authorization", std::string("Basic ") + webtest::TOKEN}},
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
    // Refusals are JSON too, so a caller can parse each of these answers the same way.
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8") << c.label;
    if (!c.answer.empty()) {
      EXPECT_EQ(res->body, c.answer) << c.label;
    }
  }
}

// Sends request text exactly as written, so the dots, the percent escapes and the missing Host
// reach the server unchanged.
TEST_F(WebMode, RefusesUnsafePathsAndOversizedBodies) {
  const std::string host = "Host: " + authority() + "\r\n";
  const std::string auth_line = std::string("Authorization: Bearer ") + webtest::TOKEN + "\r\n";
  struct Case {
    std::string label;
    std::string request;
    int status;
  };
  // `/vendor/%2e%2e/index.html` decodes to `/vendor/../index.html`, which would resolve to a page
  // that exists, yet it is refused. The last case is the control: the same Host line with a plain
  // path gives 200, so the 400s come from the path.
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

  // A 10 MB body: refused from its declared length, before any of it is sent.
  EXPECT_EQ(raw_request(served_.port, "POST /api/overview HTTP/1.1\r\n" + host + auth_line +
                                          "Content-Length: 10485760\r\n\r\n"),
            413);
  // The server is still there.
  auto after = post("/api/overview", "{}", auth());
  // The 413 was given while the declared body was still unsent, so a fresh command checks that the
  // refusal did not disturb later requests.
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

// The stand-in agent records its stdin under its own process id, then works
// on until killed.
class WebModeWithAgent : public WebMode {
 protected:
  // All files are written before WebMode::SetUp() starts the process, so ferrule finds the agent
  // script, the task and the pending question from its first look.
  void SetUp() override {
    const fs::path home = dir_ / "home";
    // The script copies its stdin to `agent.<pid>.tmp` and renames it when the input has ended, so
    // a file without the suffix is complete. `$$` is the shell's own process id, which the test
    // later uses to find the process. The long sleep keeps the agent alive until something kills
    // it.
    testkit::write(home / ".local/bin/claude", "#!/bin/sh\ncat > '" + (dir_ / "agent.").string() +
                                                   "'$$.tmp\nmv '" + (dir_ / "agent.").string() +
                                                   "'$$.tmp '" + (dir_ / "agent.").string() +
                                                   "'$$\nsleep 600\n");
    ::chmod((home / ".local/bin/claude").c_str(), 0755);
    // A task scheduled for every minute, so its run begins without a request. The marker in its
    // body tells its agent apart from the one for the discussion.
    testkit::write(home / ".ferrule/任务/a.md",
                   "---\n定时: 每 1 分钟\n模式: 全自动\n---\ntask-body-marker\n");
    // The one pending question: the discussion is about it, and list_pending has to return exactly
    // this item.
    testkit::write(home / ".ferrule/确认/待确认/q.md", "---\n任务: a\n---\nmay I?\n");
    WebMode::SetUp();
  }

  // The process ids of started agents whose input holds `needle`.
  std::vector<int> agents_with(const std::string& needle) {
    std::vector<int> out;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      // rfind with position 0 is a prefix test. Files ending in .tmp may still be half written and
      // are skipped.
      if (name.rfind("agent.", 0) != 0 || name.find(".tmp") != std::string::npos) continue;
      // An empty needle matches every finished file. `agent.` has 6 characters, so `agent.4321`
      // yields 4321.
      if (testkit::read(e.path()).find(needle) != std::string::npos)
        out.push_back(std::stoi(name.substr(6)));
    }
    return out;
  }

  // Polls every 50 ms and gives up after PATIENCE. The condition is tested before the deadline, so
  // it runs at least once and gets a last try after the final sleep. The steady clock keeps
  // changes of the system time out of the wait.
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
  // A separate client keeps the blocked request away from `client_`, which the calls below need.
  // The timeout also matters when an ASSERT leaves early: the future's destructor waits for the
  // request to end.
  slow.set_read_timeout(60, 0);
  // The async policy is required: a deferred task would not send the request until get(), and the
  // waits below would fail.
  auto discussion = std::async(std::launch::async, [&] {
    return slow.Post("/api/discuss", auth(),
                     R"({"kind":"confirm","file":"q.md","message":"why this way?"})",
                     "application/json");
  });
  // Both agents must have their input before the test goes on; otherwise the calls below would not
  // run beside a blocked discussion and a running task.
  ASSERT_TRUE(eventually([&] { return !agents_with("why this way?").empty(); }));
  ASSERT_TRUE(eventually([&] { return !agents_with("task-body-marker").empty(); }))
      << "the task's run";

  auto res = post("/api/list_pending", R"({"kind":"confirm"})", auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(Json::parse(res->body).size(), 1u);
  auto overview = post("/api/overview", "{}", auth());
  ASSERT_TRUE(overview);
  // `current` is an object here because the task's run is still going.
  EXPECT_TRUE(Json::parse(overview->body)["current"].is_object()) << overview->body;

  // One agent for the discussion and one for the task. Their ids are collected before the signal,
  // while both are known to have started.
  const std::vector<int> agents = agents_with("");
  ASSERT_EQ(agents.size(), 2u);
  // Expects exit code 0 after SIGTERM, an orderly end. Only then is it checked that the agents are
  // gone.
  EXPECT_EQ(ferrule_->end_with(SIGTERM), std::optional<int>(0));
  // Each agent's process id is used as its group id, so the check covers whatever the script
  // started too, such as its `sleep`. It polls, since the processes may take a moment to
  // disappear.
  for (int pid : agents) {
    EXPECT_TRUE(eventually([&] { return platform::group_members(pid).empty(); }))
        << "agent group " << pid << " outlived ferrule";
  }
  (void)discussion.get();
  // ferrule has exited by now, so the history is final. The interrupted run has to be recorded as
  // stopped.
  const std::string history = testkit::read(dir_ / "home/.ferrule/.workhand/runs.jsonl");
  EXPECT_NE(history.find(R"("status":"stopped")"), std::string::npos) << history;
}

// How a ferrule that was expected to fail at startup ended: its exit code and all it wrote to
// stderr.
struct Ended {
  std::optional<int> code;
  std::string err;
};

// Starts ferrule in web mode at `address` in `dir` and waits for it to end.
Ended start_and_wait(const fs::path& dir, const std::string& address) {
  const char* bin = std::getenv("FERRULE_BIN");
  // Throws because the ASSERT macros work only in functions that return void. The test framework
  // reports the exception as a failure of the calling test.
  if (bin == nullptr) throw std::runtime_error("FERRULE_BIN is not set");
  // HOME and the settings path both point into `dir`, so files that startup creates there can be
  // checked by the caller.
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
  // read() returns 0 at the end of the pipe and a negative value on error, and both end the loop.
  // Only the n bytes just read are appended, as the buffer is not terminated.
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
  // Had startup got as far as its settings or its data directory, one of these would exist in the
  // fresh directory.
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
  EXPECT_FALSE(fs::exists(dir / ".ferrule"));
}

// The second process gets its own directory, so the port already held by the fixture's process is
// the only thing the two share.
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
