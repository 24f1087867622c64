// The web server module: GNU libmicrohttpd on a loopback socket. It only moves
// requests and responses between the socket and the core's WebService, and
// keeps what a peer can take of the server bounded: connections in all and
// per address (the library refuses the rest), header bytes (the library's
// per-connection memory) and count, body bytes while they arrive, and the
// time a request may take to arrive or its answer to be taken (a watch thread
// cuts connections past it). The library decodes no content coding.
#include <arpa/inet.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

#include "shell/web_module.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// One open connection: its socket, and since when it has been waiting for
// its peer (to send a request or take an answer). Not waiting while a command
// runs for it.
struct Watch {
  int fd = -1;
  Clock::time_point since = Clock::now();
  bool waiting = true;
  bool cut = false;
};

struct Server {
  shell::WebServe* serve = nullptr;
  MHD_Daemon* daemon = nullptr;
  std::mutex mutex;
  std::list<Watch> watches;

  void set_waiting(MHD_Connection* connection, bool waiting) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info == nullptr || info->socket_context == nullptr) return;
    auto* watch = static_cast<Watch*>(info->socket_context);
    std::lock_guard lock(mutex);
    watch->waiting = waiting;
    watch->since = Clock::now();
  }

  // Shuts the sockets of peers that kept the server waiting too long; the
  // library then sees the connection end and closes it.
  void cut_late() {
    const auto late = Clock::now() - std::chrono::seconds(serve->limits.transfer_seconds);
    std::lock_guard lock(mutex);
    for (Watch& w : watches) {
      if (w.waiting && !w.cut && w.since < late) {
        ::shutdown(w.fd, SHUT_RDWR);
        w.cut = true;
      }
    }
  }
};

// A request whose head was admitted, gathering its body.
struct Pending {
  shell::HttpRequest request;
  bool too_large = false;  // the body passed the cap; the rest is dropped
  size_t dropped = 0;
};

// The library can answer only before a body or after all of it: a body over
// the cap (chunked, or longer than declared) is read on without being kept so
// that a client gets its 413, up to this many times the cap; then the
// connection is cut.
constexpr size_t DRAIN_FACTOR = 8;

void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                   MHD_ConnectionNotificationCode code) {
  auto* server = static_cast<Server*>(cls);
  std::lock_guard lock(server->mutex);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    server->watches.emplace_back();
    server->watches.back().fd = info->connect_fd;
    *socket_context = &server->watches.back();
  } else if (*socket_context != nullptr) {
    // Called before the library closes the socket, so a cut never hits a reused descriptor.
    server->watches.remove_if([&](const Watch& w) { return &w == *socket_context; });
    *socket_context = nullptr;
  }
}

void on_completed(void* cls, MHD_Connection* connection, void** con_cls,
                  MHD_RequestTerminationCode) {
  delete static_cast<Pending*>(*con_cls);
  *con_cls = nullptr;
  // A kept-alive connection waits for its next request from now.
  static_cast<Server*>(cls)->set_waiting(connection, true);
}

// The path is decoded here, not by the library, which would end it at a
// decoded NUL; the target stays as sent.
size_t keep_escaped(void*, MHD_Connection*, char* s) { return std::strlen(s); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const int hi = s[i] == '%' && i + 2 < s.size() ? hex_value(s[i + 1]) : -1;
    const int lo = hi >= 0 ? hex_value(s[i + 2]) : -1;
    if (lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<std::string> header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

shell::HttpRequest head_of(MHD_Connection* connection, const char* url, const char* method) {
  shell::HttpRequest out;
  out.method = method;
  out.target = url;
  out.path = percent_decoded(url);
  out.host = header(connection, MHD_HTTP_HEADER_HOST);
  out.origin = header(connection, "Origin");
  out.authorization = header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
  out.cookie = header(connection, MHD_HTTP_HEADER_COOKIE);
  out.content_encoding = header(connection, MHD_HTTP_HEADER_CONTENT_ENCODING);
  return out;
}

// Every header once: the shared ones, then the answer's own.
MHD_Result respond(const Server& server, MHD_Connection* connection,
                   const shell::HttpResponse& answer) {
  MHD_Response* response = MHD_create_response_from_buffer(
      answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  for (const auto& [name, value] : server.serve->headers)
    MHD_add_response_header(response, name.c_str(), value.c_str());
  if (!answer.content_type.empty())
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers)
    MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return queued;
}

shell::HttpResponse refusal(int status, const char* text) {
  return {status, "application/json; charset=utf-8", std::string("\"") + text + "\""};
}

// The declared body length when it is a number, else none (chunked or absent).
std::optional<unsigned long long> declared_length(MHD_Connection* connection) {
  const auto text = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  errno = 0;
  const unsigned long long n = std::strtoull(text->c_str(), nullptr, 10);
  return errno == ERANGE ? ~0ULL : n;
}

// Called first with the head alone, then with each piece of the body as it
// arrives, then once more with none when the body is complete.
MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char*, const char* upload_data, size_t* upload_data_size,
                      void** con_cls) {
  auto* server = static_cast<Server*>(cls);
  const shell::WebServe& serve = *server->serve;
  auto* pending = static_cast<Pending*>(*con_cls);
  if (pending == nullptr) {
    const int count = MHD_get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr);
    if (count < 0 || static_cast<unsigned>(count) > serve.limits.headers)
      return respond(*server, connection, refusal(431, "too many header lines"));
    shell::HttpRequest head = head_of(connection, url, method);
    if (auto answer = serve.admit(head)) return respond(*server, connection, *answer);
    const auto length = declared_length(connection);
    if (length && *length > serve.max_body)
      return respond(*server, connection, refusal(413, "request body too large"));
    *con_cls = new Pending{std::move(head)};
    return MHD_YES;
  }
  if (*upload_data_size > 0) {
    std::string& body = pending->request.body;
    const size_t size = std::exchange(*upload_data_size, 0);
    if (!pending->too_large && size <= serve.max_body - body.size()) {
      body.append(upload_data, size);
      return MHD_YES;
    }
    if (!pending->too_large) std::string().swap(body);
    pending->too_large = true;
    pending->dropped += size;
    return pending->dropped > DRAIN_FACTOR * serve.max_body ? MHD_NO : MHD_YES;
  }
  if (pending->too_large)
    return respond(*server, connection, refusal(413, "request body too large"));
  server->set_waiting(connection, false);
  const shell::HttpResponse answer = serve.handle(pending->request);
  server->set_waiting(connection, true);
  return respond(*server, connection, answer);
}

// A listening socket on the loopback address, without SO_REUSEPORT (which
// would let another program listen on our port and take a share of the
// connections); TIME_WAIT reuse only. Returns -1 with errno set on failure.
int listen_on(const std::string& host, uint16_t port, uint16_t* bound) {
  sockaddr_storage addr{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof *v4;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof *v6;
  } else {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  *bound = ntohs(addr.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  return fd;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool FERRULE_WEB_ENTRY(shell::WebServe* serve) {
  uint16_t port = 0;
  const int fd = listen_on(serve->bind_host, serve->port, &port);
  if (fd < 0) {
    serve->error = "cannot listen on " + serve->bind_host + " port " + std::to_string(serve->port) +
                   ": " + std::strerror(errno);
    return false;
  }
  // Every connection thread would otherwise get a malloc arena of its own,
  // and what a body used stays in it: under many connections that multiplied
  // the resident memory several times over. Two arenas serve the few threads
  // that work at once.
  ::mallopt(M_ARENA_MAX, 2);
  static Server server;  // lives as long as the process serves
  server.serve = serve;
  serve->listening(port);
  // A thread per connection: a command that runs for minutes holds only its
  // own connection's thread; the connection limits bound the threads.
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr,
      nullptr, &on_request, &server, MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_LIMIT,
      serve->limits.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, serve->limits.per_peer,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, serve->limits.header_bytes, MHD_OPTION_NOTIFY_CONNECTION,
      &on_connection, &server, MHD_OPTION_NOTIFY_COMPLETED, &on_completed, &server,
      MHD_OPTION_UNESCAPE_CALLBACK, &keep_escaped, nullptr, MHD_OPTION_END);
  server.daemon = daemon;
  if (daemon == nullptr) {
    serve->error =
        "cannot start the web server on " + serve->bind_host + " port " + std::to_string(port);
    return false;
  }
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    server.cut_late();
  }
}
