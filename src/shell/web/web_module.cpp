// The web server module: cpp-httplib on a loopback socket. It only moves
// requests and responses between the socket and the core's WebService.
#include <httplib.h>

#include <cerrno>
#include <cstring>

#include "shell/web_module.hpp"

namespace {

shell::HttpRequest to_request(const httplib::Request& req) {
  shell::HttpRequest out;
  out.method = req.method;
  out.path = req.path;
  out.target = req.target;
  auto header = [&](const char* name) -> std::optional<std::string> {
    if (!req.has_header(name)) return std::nullopt;
    return req.get_header_value(name);
  };
  out.host = header("Host");
  out.origin = header("Origin");
  out.authorization = header("Authorization");
  out.body = req.body;
  return out;
}

void set_headers(const shell::WebServe& serve, httplib::Response& res) {
  for (const auto& [name, value] : serve.headers) res.set_header(name, value);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool FERRULE_WEB_ENTRY(shell::WebServe* serve) {
  httplib::Server server;
  server.set_payload_max_length(serve->max_body);
  // Long background commands hold a worker each; leave room for the rest.
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  const auto handler = [serve](const httplib::Request& req, httplib::Response& res) {
    const shell::HttpResponse answer = serve->handle(to_request(req));
    res.status = answer.status;
    set_headers(*serve, res);
    res.set_content(answer.body, answer.content_type.c_str());
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);
  server.Patch(".*", handler);
  server.Options(".*", handler);
  // Refusals made by the library itself (413, 400) still carry our headers.
  server.set_error_handler(
      [serve](const httplib::Request&, httplib::Response& res) { set_headers(*serve, res); });
  int port = serve->port;
  if (port == 0) {
    port = server.bind_to_any_port(serve->bind_host.c_str());
  } else if (!server.bind_to_port(serve->bind_host.c_str(), port)) {
    port = -1;
  }
  if (port < 0) {
    serve->error = "cannot listen on " + serve->bind_host + " port " + std::to_string(serve->port) +
                   ": " + std::strerror(errno);
    return false;
  }
  serve->listening(static_cast<uint16_t>(port));
  return server.listen_after_bind();
}
