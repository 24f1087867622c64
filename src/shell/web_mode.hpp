#pragma once
// Web mode: the page and the commands over HTTP on a loopback address, for
// machines without a display and for browser tests.
#include "shell/desktop.hpp"
#include "shell/web_config.hpp"
#include "util/result.hpp"

namespace shell {

struct WebOptions {
  WebAddress address;
  std::string token;
};

/// The options from WORKHAND_WEB (`address`, none for the default address) and
/// WORKHAND_WEB_TOKEN (`token`, none or empty for a random one). Error: the
/// clear message of a refused address or token.
util::Result<WebOptions> web_options(const char* address, const char* token);

/// Loads the web server module, binds, runs the host's setup, prints
/// "ferrule web: http://HOST:PORT/#token=CODE" on standard output (flushed; a
/// new line with a new one-time sign-in CODE each time one is used) and serves
/// until the process ends. Error: the module cannot be loaded or the
/// address cannot be bound.
util::Result<int> run_web(const DesktopHost& host, const WebOptions& options);

}  // namespace shell
