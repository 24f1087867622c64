#pragma once
// The boundary between the core and the web server module, which is loaded
// with dlopen only in web mode, so that no other role maps the HTTP library
// and the TLS and compression libraries it brings.
#include <cstdint>
#include <functional>
#include <string>

#include "shell/web_service.hpp"

namespace shell {

struct WebServe {
  std::string bind_host;  ///< numeric loopback address
  uint16_t port = 0;      ///< 0: any free port
  size_t max_body = MAX_BODY_BYTES;
  /// Sent with every response, also the library's own refusals. The module
  /// calls nothing of the core directly: everything it needs is in here.
  std::vector<std::pair<std::string, std::string>> headers;
  /// Answers a request; called on the server's worker threads.
  std::function<HttpResponse(const HttpRequest&)> handle;
  /// Called once the socket is bound, with the real port, before any request.
  std::function<void(uint16_t port)> listening;
  /// Set when serving fails.
  std::string error;
};

/// The module's entry: binds and serves until the process ends. Returns false
/// with `error` set when the address cannot be bound.
using WebServeEntry = bool (*)(WebServe* serve);

}  // namespace shell

#define FERRULE_WEB_ENTRY ferrule_web_serve
