// Web mode's request handling without a socket: calls take turns at the
// dispatcher, and a call answered later never holds up the others.
#include "shell/web_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "util/json.hpp"

namespace {

using namespace std::chrono_literals;

// A command request that is admitted as it stands: host and token match the site in each test
// here. Tests change single fields, so a different outcome comes from that change. An empty name
// is for callers that replace the path.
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
  // The highest number of calls seen inside the dispatcher at once; 1 means that they took turns.
  std::atomic<int> most{0};
  std::promise<void> release_slow;
  // Shared, so that the answering thread can hold its own copy of the future and wait on it.
  std::shared_future<void> slow_released = release_slow.get_future().share();
  shell::WebSite site;
  site.authority = "127.0.0.1:1";
  site.token = "tok";
  site.asset = [](std::string_view) { return std::nullopt; };
  site.dispatch = [&](std::string_view name, std::string_view, app::Reply reply) {
    // The dispatcher returns at once and the answer comes later from the thread. `reply` and the
    // future are captured by copy, because the thread goes on after this call has returned.
    if (name == "slow") {  // answers from its own thread once released, like discuss
      std::thread([reply, slow_released] {
        slow_released.wait();
        reply({app::Answer::Kind::ok, "\"slow\""});
      }).detach();
      return;
    }
    // ++inside counts this call as well, so it gives 1 while calls take turns and 2 when they
    // overlap. The sleep keeps each call inside long enough for an overlap to show.
    most = std::max(most.load(), ++inside);
    std::this_thread::sleep_for(5ms);
    --inside;
    reply({app::Answer::Kind::rejected, "\"no\""});
  };
  shell::WebService service(site);

  auto slow = std::async(std::launch::async, [&] { return service.handle(api_call("slow")); });
  std::vector<std::future<shell::HttpResponse>> quick;
  // Eight callers at once compete for the dispatcher while the slow answer is outstanding.
  for (int i = 0; i < 8; ++i)
    quick.push_back(
        std::async(std::launch::async, [&] { return service.handle(api_call("quick")); }));
  for (auto& q : quick) {
    // The slow call is released only after this loop, so a service that kept the dispatcher busy
    // until an answer arrived would run into this limit.
    ASSERT_EQ(q.wait_for(30s), std::future_status::ready) << "held up by the slow call";
    const shell::HttpResponse r = q.get();
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body, "\"no\"");
  }
  EXPECT_EQ(most.load(), 1) << "two calls were inside the dispatcher at once";
  // All quick calls are done and the slow one still has no answer, so they did not wait for it.
  // Only after this check may it be released.
  EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
  release_slow.set_value();
  EXPECT_EQ(slow.get().status, 200);
}

// A batch answers each call as POST /api/<cmd> would, in order, and leaves out the
// body of a successful answer the caller has seen (same digest).
TEST(WebService, BatchAnswersEachCallAndLeavesOutAnswersTheCallerHolds) {
  // Captured by reference in the dispatcher: changing it changes the answer to `get`, and with it
  // the digest.
  std::string state = "1";
  shell::WebSite site;
  site.authority = "127.0.0.1:1";
  site.token = "tok";
  site.asset = [](std::string_view) { return std::nullopt; };
  site.dispatch = [&](std::string_view name, std::string_view args, app::Reply reply) {
    // Echoes the arguments, so the test can see that they reach the command as JSON text.
    if (name == "get") return reply({app::Answer::Kind::ok, "{\"v\":" + state + ",\"args\":" + std::string(args) + "}"});
    if (name == "refuse") return reply({app::Answer::Kind::rejected, "\"no\""});
    reply({app::Answer::Kind::bad_request, "\"unknown\""});
  };
  shell::WebService service(site);
  // Reuses the valid host and token of api_call() and replaces path, target and body.
  auto send = [&](const std::string& body) {
    shell::HttpRequest r = api_call("");
    r.path = r.target = "/batch";
    r.body = body;
    return service.handle(r);
  };

  // The batch as a whole gives 200 even though two of its calls fail; each item carries its own
  // status. The last two calls have no `args`, which is allowed.
  const shell::HttpResponse first = send(R"([{"cmd":"get","args":{"k":1}},{"cmd":"refuse"},{"cmd":"zap"}])");
  ASSERT_EQ(first.status, 200) << first.body;
  const util::Json items = util::Json::parse(first.body);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["status"], 200);
  // The body is a string that holds the answer's JSON text, not a nested object.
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
  // `state` is set anew each time. In the second case it becomes 2, so the old digest no longer
  // matches and the body is sent. The third goes back to 1: the digest equals the first one again,
  // but the body is sent because the caller named a different one.
  for (const Case& c : cases) {
    state = c.changed ? "2" : "1";
    util::Json call = {{"cmd", "get"}, {"args", {{"k", 1}}}};
    // Leaves the key out entirely for a caller that has seen nothing.
    if (!c.seen.empty()) call["seen"] = c.seen;
    const shell::HttpResponse r = send(util::Json::array({call}).dump());
    ASSERT_EQ(r.status, 200) << c.label;
    const util::Json item = util::Json::parse(r.body)[0];
    EXPECT_EQ(item.contains("body"), c.has_body) << c.label;
    // The digest is present even when the body is left out, and it depends on the answer, not on
    // what the caller has seen.
    EXPECT_EQ(item["etag"] == etag, !c.changed) << c.label;
  }

  // Malformed batches are refused whole, before any call runs.
  util::Json seventeen = util::Json::array();
  // One call more than the 16 a batch may hold. The calls themselves are valid, so only their
  // number can cause the refusal.
  for (int i = 0; i < 17; ++i) seventeen.push_back({{"cmd", "get"}});
  for (const std::string& body : {std::string("{}"), std::string("[]"), std::string("[1]"),
                                  std::string(R"([{"args":{}}])"), std::string(R"([{"cmd":"get","args":[]}])"),
                                  std::string(R"([{"cmd":"get","seen":1}])"), std::string("not json"),
                                  seventeen.dump()}) {
    EXPECT_EQ(send(body).status, 400) << body;
  }
}

// A site whose commands all succeed and which has no assets, so a refusal can come only from the
// service's own checks.
shell::WebSite quiet_site() {
  shell::WebSite site;
  site.authority = "127.0.0.1:1";
  site.token = "tok";
  site.asset = [](std::string_view) { return std::nullopt; };
  site.dispatch = [](std::string_view, std::string_view, app::Reply reply) {
    reply({app::Answer::Kind::ok, "true"});
  };
  return site;
}

// What the head alone decides; nothing of it may depend on the body.
TEST(WebService, TheHeadAloneDecidesEveryRefusal) {
  shell::WebService service(quiet_site());
  struct Case {
    std::string label;
    std::function<void(shell::HttpRequest&)> change;
    int status;  // 0: admitted
  };
  // The page is admitted although this site has no assets: admit() decides whether a request may
  // go on, not whether its target exists. `Identity` with a capital shows that the encoding is
  // compared without regard to case.
  const std::vector<Case> cases = {
      {"a command with the token", [](shell::HttpRequest&) {}, 0},
      {"wrong Host", [](shell::HttpRequest& r) { r.host = "evil:1"; }, 403},
      {"gzip", [](shell::HttpRequest& r) { r.content_encoding = "gzip"; }, 415},
      {"identity", [](shell::HttpRequest& r) { r.content_encoding = "Identity"; }, 0},
      {"no token", [](shell::HttpRequest& r) { r.authorization.reset(); }, 401},
      {"sign-in without token",
       [](shell::HttpRequest& r) {
         r.authorization.reset();
         r.path = r.target = "/signin";
       },
       0},
      {"page without token",
       [](shell::HttpRequest& r) {
         r.authorization.reset();
         r.method = "GET";
         r.path = r.target = "/index.html";
       },
       0},
      {"version without token",
       [](shell::HttpRequest& r) {
         r.authorization.reset();
         r.method = "GET";
         r.path = r.target = "/api/version";
       },
       0},
  };
  for (const Case& c : cases) {
    shell::HttpRequest head = api_call("overview");
    // The body is emptied before the decision, as admit() has to work from the head alone.
    head.body.clear();
    c.change(head);
    const auto refusal = service.admit(head);
    // No refusal counts as 0, the table's mark for an admitted request.
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.label;
  }
}

// Sign-ins beyond the cap end the oldest sessions.
TEST(WebService, LiveSessionsAreCapped) {
  shell::WebService service(quiet_site());
  // Signs in with the long-term token, which, unlike a printed code, can be used again and again.
  // Returns the part of Set-Cookie before the first ';', which is what a client sends back.
  auto sign_in = [&] {
    shell::HttpRequest r = api_call("");
    r.authorization.reset();
    r.path = r.target = "/signin";
    r.body = R"({"code":"tok"})";
    const shell::HttpResponse res = service.handle(r);
    EXPECT_EQ(res.status, 204);
    EXPECT_EQ(res.headers.size(), 1u);
    const std::string cookie = res.headers.empty() ? "" : res.headers[0].second;
    return cookie.substr(0, cookie.find(';'));
  };
  // The Authorization header is removed, so only the cookie can open the command.
  auto opens = [&](const std::string& cookie) {
    shell::HttpRequest r = api_call("overview");
    r.authorization.reset();
    r.cookie = cookie;
    return service.handle(r).status == 200;
  };
  std::vector<std::string> cookies;
  // One sign-in more than the cap. With a cap of N the cookies are numbered 0 to N: number 0 has
  // to be refused and 1 to N have to work, so exactly one session was ended and it was the oldest.
  for (size_t i = 0; i < shell::MAX_SESSIONS + 1; ++i) cookies.push_back(sign_in());
  EXPECT_FALSE(opens(cookies.front())) << "the oldest session outlived the cap";
  for (size_t i = 1; i < cookies.size(); ++i) EXPECT_TRUE(opens(cookies[i])) << i;
}

}  // namespace
