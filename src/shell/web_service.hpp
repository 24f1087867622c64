#pragma once
// The HTTP face of web mode without the HTTP library: one request in, one
// response out. Decides the status of every request (Host and Origin checks,
// token, path checks, page files, commands) so that the server adapter only
// moves bytes. Commands go to the dispatcher; the service knows none of them.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/dispatch.hpp"
#include "shell/assets.hpp"

namespace shell {

/// Bodies above this size are refused with 413.
inline constexpr size_t MAX_BODY_BYTES = 1024 * 1024;

/// Live sign-in sessions at most; a new sign-in ends the oldest one beyond this.
inline constexpr size_t MAX_SESSIONS = 32;

/// Where the page trades a one-time sign-in code for a session cookie, and the cookie's name.
inline constexpr std::string_view SIGNIN_PATH = "/signin";
inline constexpr std::string_view SESSION_COOKIE = "ferrule_session";

/// Where the page sends several calls in one request (its refresh); app::run_batch answers it.
inline constexpr std::string_view BATCH_PATH = "/batch";

struct HttpRequest {
  std::string method;                        ///< "GET", "POST", ...
  std::string path;                          ///< percent-decoded path, without the query
  std::string target;                        ///< the request target as sent
  std::optional<std::string> host;           ///< Host header
  std::optional<std::string> origin;         ///< Origin header
  std::optional<std::string> authorization;  ///< Authorization header
  std::optional<std::string> cookie;         ///< Cookie header
  std::optional<std::string> content_encoding;  ///< Content-Encoding header
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string content_type;  ///< none for an answer without a body
  std::string body;
  /// Headers of this answer alone, beside those every answer carries.
  std::vector<std::pair<std::string, std::string>> headers = {};
};

/// Headers sent with every response: the page's Content-Security-Policy and
/// the guards against content sniffing and framing.
const std::vector<std::pair<std::string, std::string>>& response_headers();

struct WebSite {
  std::string authority;  ///< "127.0.0.1:8765": the only accepted Host
  std::string token;      ///< the long-term bearer token of programs; also a sign-in code
  std::string version;    ///< answered by GET /api/version
  /// Shows the person a new one-time sign-in code (the printed address line).
  std::function<void(const std::string& code)> announce;
  std::function<void(std::string_view name, std::string_view args, app::Reply reply)> dispatch;
  std::function<std::optional<Asset>(std::string_view path)> asset;
};

class WebService {
 public:
  explicit WebService(WebSite site) : site_(std::move(site)) {}

  /// Makes a new one-time sign-in code, forgetting the previous one, and
  /// announces it. Called once at start; each sign-in with a code calls it again.
  void new_code();

  /// Judges a request from its head alone (method, path, headers; the body is
  /// empty): an answer here ends the request before a byte of its body is read.
  /// Checks Host and Origin, the path, the content coding and the caller's
  /// token or session; none of it depends on the body.
  std::optional<HttpResponse> admit(const HttpRequest& head);

  /// Answers one request, judging its head with `admit` first; safe to call
  /// from many threads at once.
  ///
  /// POST /signin takes {"code": CODE} and answers 204 with a session cookie
  /// when CODE is the current one-time code (then a new one is announced) or
  /// the long-term token; 401 otherwise. /api/ and /batch take the cookie or
  /// the token as a bearer.
  ///
  /// POST /batch takes a JSON array of calls {"cmd", "args", "seen"} and answers
  /// an array of {"status", "etag", "body"} in the same order, each call taking its
  /// turn as if sent alone. "status" is what POST /api/<cmd> would answer, "body" its
  /// answer as JSON text, and "etag" a digest of that text. A call whose "seen" equals
  /// the digest of a successful answer gets no "body": the caller holds it already,
  /// so a refresh where nothing changed moves almost no bytes.
  ///
  /// Blocks until
  /// the command answers (for `decide` and `discuss`, until they end), but
  /// holds the one-at-a-time turn only while the dispatcher runs, so a
  /// background command never holds up the others.
  HttpResponse handle(const HttpRequest& request);

 private:
  app::Answer answer(std::string_view name, std::string_view args);
  HttpResponse command(const HttpRequest& request, std::string_view name);
  HttpResponse batch(const HttpRequest& request);
  HttpResponse sign_in(const HttpRequest& request);
  bool host_allowed(const HttpRequest& request) const;
  bool authorized(const HttpRequest& request);

  class Turn;

  WebSite site_;
  // Calls take turns in arrival order: a ticket each, served in order.
  std::mutex turn_mutex_;
  std::condition_variable turn_cv_;
  uint64_t next_ticket_ = 0;
  uint64_t serving_ = 0;
  // The current one-time code and the live sessions, oldest first.
  std::mutex signin_mutex_;
  std::string code_;
  std::deque<std::string> sessions_;
};

}  // namespace shell
