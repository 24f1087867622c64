/*
 * Starts web mode by loading the server module and handing it one WebServe filled with settings
 * and callbacks. The module binds the socket and calls listening with the real port; that callback
 * builds the WebService, runs the host's setup and has the first sign-in address printed. Requests
 * then reach the service through admit and handle. The module's entry returns only on failure, so
 * the locals of run_web() that the callbacks refer to stay alive while it serves.
 */
#include "shell/web_mode.hpp"

#include <cstdio>

#include "platform/dynlib.hpp"
#include "run/notifier.hpp"
#include "shell/web_module.hpp"

#ifndef FERRULE_WEB_MODULE
#error "FERRULE_WEB_MODULE must name the web server module's file"
#endif

namespace shell {

namespace {

#define FERRULE_STR2(x) #x
// Two steps, so that the argument is expanded before it is quoted: FERRULE_STR(FERRULE_WEB_ENTRY)
// gives "ferrule_web_serve", not the macro's own name.
#define FERRULE_STR(x) FERRULE_STR2(x)

util::Result<WebServeEntry> load_web_module() {
  auto file = platform::module_file(FERRULE_WEB_MODULE);
  if (!file) return util::fail(file.error());
  auto module = platform::load_module(*file);
  if (!module) return util::fail(module.error());
  auto sym = platform::module_symbol(*module, FERRULE_STR(FERRULE_WEB_ENTRY));
  if (!sym) return util::fail(sym.error());
  return reinterpret_cast<WebServeEntry>(*sym);
}

}  // namespace

util::Result<WebOptions> web_options(const char* address, const char* token) {
  auto parsed = parse_web_address(address ? address : DEFAULT_WEB_ADDRESS);
  if (!parsed) return util::fail(parsed.error());
  auto chosen = web_token(token ? token : "");
  if (!chosen) return util::fail(chosen.error());
  return WebOptions{std::move(*parsed), std::move(*chosen)};
}

util::Result<int> run_web(const DesktopHost& host, const WebOptions& options) {
  auto entry = load_web_module();
  if (!entry) return util::fail(entry.error());
  // Filled in once the real port is known; no request arrives before that.
  WebService* service = nullptr;
  std::unique_ptr<WebService> owned;
  WebServe serve;
  serve.bind_host = bind_address(options.address);
  serve.port = options.address.port;
  serve.headers = response_headers();
  // The pointer is captured by reference because it is still null here; listening sets it later.
  serve.admit = [&service](const HttpRequest& head) { return service->admit(head); };
  serve.handle = [&service](const HttpRequest& request) { return service->handle(request); };
  serve.listening = [&](uint16_t port) {
    // Uses the bound port, not the configured one, which may be 0: host "::1" on port 41873 gives
    // "[::1]:41873". The service compares each request's Host header with this same text.
    const std::string served = authority(options.address.host, port);
    // The printed address carries a code good for one sign-in, never the
    // long-term token: browsers keep addresses in their history.
    auto announce = [served](const std::string& code) {
      std::printf("ferrule web: http://%s/#token=%s\n", served.c_str(), code.c_str());
      // Piped output is normally held in a buffer, and this process keeps running, so a waiting
      // reader would not see the line without the flush.
      std::fflush(stdout);
    };
    owned = std::make_unique<WebService>(
        WebSite{served, options.token, host.version, announce, host.dispatch, host.asset});
    service = owned.get();
    // Web mode has no desktop notifications.
    host.setup(std::make_shared<run::NoNotifier>());
    service->new_code();
  };
  if (!(*entry)(&serve)) return util::fail(serve.error);
  return 0;
}

}  // namespace shell
