// The desktop module's bridge in the real WebKitGTK window under Xvfb, with a
// stand-in core and a test page: answers keep their text and key order, answers
// from other threads arrive, batches answer with digests, bad messages are refused with a clear
// text, and the page cannot leave its own address.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "desktop/session.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_test::Process;

// A stand-in for the system's opener that only records what it was given.
void fake_opener(const fs::path& bin, const fs::path& record) {
  testkit::write(bin / "xdg-open",
                 "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
}

std::vector<std::string> session_env(const testkit::TempDir& dir, const std::string& display) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "run");
  ::chmod((dir / "run").c_str(), 0700);
  return {"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin", "HOME=" + (dir / "home").string(),
          "XDG_RUNTIME_DIR=" + (dir / "run").string(), "DISPLAY=" + display,
          // No session bus: notifications fail to show, which must not matter.
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string(), "NO_AT_BRIDGE=1",
          "LANG=C.UTF-8"};
}

// The line after `tag` in the log, or empty.
std::string line_after(const std::string& log, const std::string& tag) {
  const size_t at = log.find(tag);
  if (at == std::string::npos) return {};
  const size_t from = at + tag.size();
  return log.substr(from, log.find('\n', from) - from);
}

class Bridge : public ::testing::Test {
 protected:
  testkit::TempDir dir;
};

TEST_F(Bridge, PageMessagesAreAnsweredOrRefusedAndThePageCannotLeave) {
  desktop_test::VirtualDisplay display(dir / "xvfb.log");
  ASSERT_TRUE(display.ready()) << testkit::read(dir / "xvfb.log");
  fake_opener(dir / "bin", dir / "opened");
  const fs::path log = dir / "harness.log";
  Process harness({BRIDGE_HARNESS}, session_env(dir, display.name()), log);
  ASSERT_EQ(harness.wait(120s), 0) << testkit::read(log);

  const std::string out = testkit::read(log);
  const auto report = nlohmann::json::parse(line_after(out, "REPORT "), nullptr, false);
  ASSERT_TRUE(report.is_object()) << out;
  const std::map<std::string, std::string> expected = {
      // Results arrive as the dispatcher's own text: key order kept.
      {"echo", R"(ok:{"z":1,"a":[2,{"y":3,"b":4}]})"},
      {"no_args", "ok:{}"},
      {"background", R"(ok:{"z":1,"a":2})"},
      {"many", "all"},
      {"rejected", "err:任务不见了"},
      {"bad_request", "err:bad: unknown command"},
      {"not_json", "err:the message is not the JSON text of an object"},
      {"array", "err:the message is not the JSON text of an object"},
      {"not_text", "err:the message must be JSON text"},
      {"number", "err:the message must be JSON text"},
      {"no_cmd", R"(err:the message has no command name ("cmd" text))"},
      {"cmd_not_text", R"(err:the message has no command name ("cmd" text))"},
      {"set_lang", "ok:null"},  // the menu bar was rebuilt in place
      {"version", R"(ok:"9.8.7")"},
      {"zoom", "ok:null"},
      {"zoom_bad", R"(err:zoom: "factor" must be a number from 0.25 to 5)"},
      {"zoom_huge", R"(err:zoom: "factor" must be a number from 0.25 to 5)"},
      {"open_web", "ok:null"},
      {"open_file", "ok:null"},
      {"open_js", "ok:null"},
      {"open_not_text", R"(err:open_url: "url" must be text)"},
      {"unknown_op", R"(err:unknown operation "explode")"},
      {"no_op", R"(err:the message has no operation ("op" text))"},
      {"drag", "ok:null"},
      {"batch_empty", "err:a batch is an array of 1 to 16 calls"},
      {"batch_not_json", "err:a batch is an array of 1 to 16 calls"},
      {"batch_no_cmd",
       R"(err:each call of a batch is {"cmd": text, "args": object, "seen": text})"},
      {"batch_not_text", "err:the message must be JSON text"},
      // The page's own script ran; an inline one did not (CSP).
      {"inline_script", "false"},
      {"location", "ferrule://app/index.html"},
  };
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(report.value(key, std::string("<missing>")), value) << key;
  }
  // A batch answers as web mode's POST /batch: each call's status, digest and text, in order
  // (a background answer included); a repeated call whose answer is unchanged comes back as
  // its digest alone, a refusal or a changed answer whole.
  const auto first = nlohmann::json::parse(report.value("batch_first", ""), nullptr, false);
  const auto again = nlohmann::json::parse(report.value("batch_again", ""), nullptr, false);
  ASSERT_TRUE(first.is_array() && first.size() == 4) << out;
  ASSERT_TRUE(again.is_array() && again.size() == 4) << out;
  const struct {
    int status;
    std::string body;  // of the first batch
    bool body_again;   // whether the repeated call carries its text
  } calls[] = {
      {200, R"({"n":1})", false},
      {200, R"({"rows":[1,2]})", false},
      {422, R"("任务不见了")", true},
      {200, R"({"z":1,"a":2})", true},  // repeated as echo {"n":2}: changed
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(first[i].value("status", 0), calls[i].status) << i;
    EXPECT_EQ(first[i].value("body", std::string("<none>")), calls[i].body) << i;
    EXPECT_FALSE(first[i].value("etag", std::string()).empty()) << i;
    EXPECT_EQ(again[i].contains("body"), calls[i].body_again) << i << " " << again[i].dump();
  }
  EXPECT_EQ(first[1]["etag"], "kept-digest");  // the core's own digest, not made again
  EXPECT_EQ(again[0]["etag"], first[0]["etag"]);
  EXPECT_EQ(again[1]["etag"], "kept-digest");
  EXPECT_EQ(again[3].value("body", std::string()), R"({"n":2})");
  EXPECT_NE(again[3]["etag"], first[0]["etag"]);

  // Web links went to the opener; nothing else did.
  const std::string opened = testkit::read(dir / "opened");
  for (const char* url : {"https://example.com/opened", "https://example.com/navigated"}) {
    EXPECT_NE(opened.find(url), std::string::npos) << url << "\n" << opened;
  }
  EXPECT_EQ(opened.find("file:"), std::string::npos) << opened;
  EXPECT_EQ(opened.find("javascript:"), std::string::npos) << opened;
  EXPECT_EQ(opened.find("evil"), std::string::npos) << opened;
  // Setup ran, and the end went through both exit hooks in order.
  const size_t setup = out.find("SETUP");
  const size_t requested = out.find("EXIT_REQUESTED");
  const size_t exited = out.find("EXIT\n");
  EXPECT_NE(setup, std::string::npos) << out;
  EXPECT_LT(setup, requested) << out;
  EXPECT_LT(requested, exited) << out;
}

TEST_F(Bridge, StartUpFailuresComeBackAsTheErrorText) {
  // No display at all, and a program whose folder holds no desktop module.
  fs::create_directories(dir / "alone");
  fs::copy_file(BRIDGE_HARNESS, dir / "alone" / "bridge_harness");
  const struct {
    std::string program;
    std::string display;
    std::string error;
  } cases[] = {
      {BRIDGE_HARNESS, "", "FAILED the display cannot be opened"},
      {(dir / "alone" / "bridge_harness").string(), ":0", "FAILED desktop module: "},
  };
  for (const auto& c : cases) {
    auto env = session_env(dir, c.display);
    if (c.display.empty()) std::erase(env, "DISPLAY=");
    const fs::path log = dir / "fail.log";
    fs::remove(log);
    Process harness({c.program}, env, log);
    EXPECT_EQ(harness.wait(60s), 1) << c.program;
    EXPECT_NE(testkit::read(log).find(c.error), std::string::npos) << testkit::read(log);
  }
}

}  // namespace
