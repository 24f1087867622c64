// A program that runs the desktop module with a stand-in core: its commands
// echo, answer from other threads, come with a kept digest or fail, and its page (bridge_page/)
// sends good and bad messages and tries to leave. The page's report is printed on standard output,
// then the program ends as on SIGTERM.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "shell/desktop.hpp"

#ifndef BRIDGE_PAGE_DIR
#error "BRIDGE_PAGE_DIR must name the test page's folder"
#endif

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::map<std::string, std::pair<std::string, std::string>>& files() {
  static const std::map<std::string, std::pair<std::string, std::string>> all = {
      {"index.html", {"text/html; charset=utf-8", slurp(BRIDGE_PAGE_DIR "/index.html")}},
      {"test.js", {"text/javascript; charset=utf-8", slurp(BRIDGE_PAGE_DIR "/test.js")}},
  };
  return all;
}

app::App& state() {
  static app::App app{app::Inner{}};
  return app;
}

void dispatch(std::string_view name, std::string_view args, app::Reply reply) {
  using Kind = app::Answer::Kind;
  if (name == "set_lang") {
    // The language switch rebuilds the window's menu bar through the module.
    const auto done = state().set_lang("ja");
    return reply(done ? app::Answer{Kind::ok, "null"} : app::Answer{Kind::rejected, "\"menu\""});
  }
  if (name == "echo") return reply({Kind::ok, std::string(args)});
  // An answer the core keeps with its digest, as it keeps the task rows.
  if (name == "kept") return reply({Kind::ok, R"({"rows":[1,2]})", "kept-digest"});
  if (name == "fail") return reply({Kind::rejected, "\"任务不见了\""});
  if (name == "bad") return reply({Kind::bad_request, "\"bad: unknown command\""});
  if (name == "slow") {
    std::thread([reply] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      reply({Kind::ok, R"({"z":1,"a":2})"});
    }).detach();
    return;
  }
  if (name == "report") {
    std::cout << "REPORT " << args << std::endl;
    reply({Kind::ok, "null"});
    ::kill(::getpid(), SIGTERM);
    return;
  }
  reply({Kind::bad_request, "\"unknown\""});
}

}  // namespace

int main() {
  shell::DesktopHost host{state(), {}, {}, {}, {}, {}, "9.8.7"};
  host.dispatch = dispatch;
  host.asset = [](std::string_view path) -> std::optional<shell::Asset> {
    const auto it = files().find(std::string(path));
    if (it == files().end()) return std::nullopt;
    return shell::Asset{it->second.first, it->second.second};
  };
  host.setup = [](std::shared_ptr<run::Notifier> notifier) {
    notifier->notify({"run_failed", "title", "a notification nobody can show", "task"});  // must not block
    std::cout << "SETUP" << std::endl;
  };
  host.on_exit_requested = [] { std::cout << "EXIT_REQUESTED" << std::endl; };
  host.on_exit = [] { std::cout << "EXIT" << std::endl; };
  auto ended = shell::run_desktop(host);
  if (!ended) std::cout << "FAILED " << ended.error() << std::endl;
  // Like ferrule itself: end without exit handlers, so that background threads
  // and the toolkit's process-long allocations are not torn down (nor reported
  // as leaks in a sanitizer build).
  std::cout.flush();
  std::_Exit(ended ? *ended : 1);
}
