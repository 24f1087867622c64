// Web mode's request handling without a socket: calls take turns at the
// dispatcher, and a call answered later never holds up the others.
#include "shell/web_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "util/json.hpp"

namespace {

using namespace std::chrono_literals;

shell::HttpRequest api_call(const std::string& name) {
  shell::HttpRequest r;
  r.method = "POST";
  r.path = "/api/" + name;
  r.target = r.path;
  r.host = "127.0.0.1:1";
  r.authorization = "Bearer tok";
  r.body = "{}";
  return r;
}

TEST(WebService, CallsReachTheDispatcherOneAtATimeAndLaterAnswersDoNotBlock) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::promise<void> release_slow;
  std::shared_future<void> slow_released = release_slow.get_future().share();
  shell::WebSite site;
  site.authority = "127.0.0.1:1";
  site.token = "tok";
  site.asset = [](std::string_view) { return std::nullopt; };
  site.dispatch = [&](std::string_view name, std::string_view, app::Reply reply) {
    if (name == "slow") {  // answers from its own thread once released, like discuss
      std::thread([reply, slow_released] {
        slow_released.wait();
        reply({app::Answer::Kind::ok, "\"slow\""});
      }).detach();
      return;
    }
    most = std::max(most.load(), ++inside);
    std::this_thread::sleep_for(5ms);
    --inside;
    reply({app::Answer::Kind::rejected, "\"no\""});
  };
  shell::WebService service(site);

  auto slow = std::async(std::launch::async, [&] { return service.handle(api_call("slow")); });
  std::vector<std::future<shell::HttpResponse>> quick;
  for (int i = 0; i < 8; ++i)
    quick.push_back(
        std::async(std::launch::async, [&] { return service.handle(api_call("quick")); }));
  for (auto& q : quick) {
    ASSERT_EQ(q.wait_for(30s), std::future_status::ready) << "held up by the slow call";
    const shell::HttpResponse r = q.get();
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body, "\"no\"");
  }
  EXPECT_EQ(most.load(), 1) << "two calls were inside the dispatcher at once";
  EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
  release_slow.set_value();
  EXPECT_EQ(slow.get().status, 200);
}

// A batch answers each call as POST /api/<cmd> would, in order, and leaves out the
// body of a successful answer the caller has seen (same digest).
TEST(WebService, BatchAnswersEachCallAndLeavesOutAnswersTheCallerHolds) {
  std::string state = "1";
  shell::WebSite site;
  site.authority = "127.0.0.1:1";
  site.token = "tok";
  site.asset = [](std::string_view) { return std::nullopt; };
  site.dispatch = [&](std::string_view name, std::string_view args, app::Reply reply) {
    if (name == "get") return reply({app::Answer::Kind::ok, "{\"v\":" + state + ",\"args\":" + std::string(args) + "}"});
    if (name == "refuse") return reply({app::Answer::Kind::rejected, "\"no\""});
    reply({app::Answer::Kind::bad_request, "\"unknown\""});
  };
  shell::WebService service(site);
  auto send = [&](const std::string& body) {
    shell::HttpRequest r = api_call("");
    r.path = r.target = "/batch";
    r.body = body;
    return service.handle(r);
  };

  const shell::HttpResponse first = send(R"([{"cmd":"get","args":{"k":1}},{"cmd":"refuse"},{"cmd":"zap"}])");
  ASSERT_EQ(first.status, 200) << first.body;
  const util::Json items = util::Json::parse(first.body);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["status"], 200);
  EXPECT_EQ(items[0]["body"], R"({"v":1,"args":{"k":1}})");
  EXPECT_EQ(items[1]["status"], 422);
  EXPECT_EQ(items[1]["body"], "\"no\"");
  EXPECT_EQ(items[2]["status"], 400);
  EXPECT_EQ(items[2]["body"], "\"unknown\"");
  const std::string etag = items[0]["etag"];

  struct Case {
    std::string label;
    std::string seen;
    bool changed;   // the answer differs from the first one
    bool has_body;
  } cases[] = {
      {"seen, unchanged", etag, false, false},
      {"seen, changed", etag, true, true},
      {"another digest", "0000000000000000", false, true},
      {"nothing seen", "", false, true},
  };
  for (const Case& c : cases) {
    state = c.changed ? "2" : "1";
    util::Json call = {{"cmd", "get"}, {"args", {{"k", 1}}}};
    if (!c.seen.empty()) call["seen"] = c.seen;
    const shell::HttpResponse r = send(util::Json::array({call}).dump());
    ASSERT_EQ(r.status, 200) << c.label;
    const util::Json item = util::Json::parse(r.body)[0];
    EXPECT_EQ(item.contains("body"), c.has_body) << c.label;
    EXPECT_EQ(item["etag"] == etag, !c.changed) << c.label;
  }

  // Malformed batches are refused whole, before any call runs.
  util::Json seventeen = util::Json::array();
  for (int i = 0; i < 17; ++i) seventeen.push_back({{"cmd", "get"}});
  for (const std::string& body : {std::string("{}"), std::string("[]"), std::string("[1]"),
                                  std::string(R"([{"args":{}}])"), std::string(R"([{"cmd":"get","args":[]}])"),
                                  std::string(R"([{"cmd":"get","seen":1}])"), std::string("not json"),
                                  seventeen.dump()}) {
    EXPECT_EQ(send(body).status, 400) << body;
  }
}

}  // namespace
