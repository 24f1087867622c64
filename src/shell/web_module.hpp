#pragma once
// The boundary between the core and the web server module, which is loaded
// with dlopen only in web mode, so that no other role maps the HTTP library
// and what it links.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/web_service.hpp"

namespace shell {

/// What one peer, or all of them, may hold of the server at once. Every
/// connection holds a thread and a little memory until it ends, so bounding
/// connections and how long a request may take to arrive bounds both.
struct WebLimits {
  unsigned connections = 256;     ///< open connections in all
  unsigned per_peer = 128;        ///< open connections from one address
  /// For a request to arrive (head and body), and for its answer to be taken;
  /// the time its command runs does not count.
  unsigned transfer_seconds = 10;
  size_t header_bytes = 32 * 1024;  ///< request line and headers together
  unsigned headers = 64;            ///< header lines of one request
};

struct WebServe {
  std::string bind_host;  ///< numeric loopback address
  uint16_t port = 0;      ///< 0: any free port
  size_t max_body = MAX_BODY_BYTES;  ///< counted while the body arrives, chunked or not
  WebLimits limits;
  /// Sent with every response, also the library's own refusals. The module
  /// calls nothing of the core directly: everything it needs is in here.
  std::vector<std::pair<std::string, std::string>> headers;
  /// Judges a request from its head, before its body is read; an answer ends
  /// the request there. Called on the server's threads.
  std::function<std::optional<HttpResponse>(const HttpRequest& head)> admit;
  /// Answers a request that was admitted, with its whole body; called on the
  /// server's threads and may block for as long as its command runs.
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
