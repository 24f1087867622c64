// Web mode's request handling without a socket: calls take turns at the
// dispatcher, and a call answered later never holds up the others.
#include "shell/web_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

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

}  // namespace
