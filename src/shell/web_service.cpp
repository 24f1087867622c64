#include "shell/web_service.hpp"

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>

#include "command/batch.hpp"
#include "history/run.hpp"
#include "shell/page_policy.hpp"
#include "shell/web_config.hpp"
#include "util/json.hpp"
#include "util/json_depth.hpp"

namespace shell {

namespace {

constexpr std::string_view API = "/api/";
constexpr std::string_view JSON_TYPE = "application/json; charset=utf-8";

HttpResponse json_text(int status, const std::string& text) {
  return {status, std::string(JSON_TYPE), run::compact_json(util::Json(text))};
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}

// A path segment "..", or a NUL, backslash or control byte anywhere: nothing
// served here needs one, and refusing them keeps every path a plain name.
bool unsafe_path(std::string_view path) {
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7f) return true;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string_view> bearer(const std::optional<std::string>& header) {
  constexpr std::string_view SCHEME = "Bearer ";
  if (!header || header->size() < SCHEME.size()) return std::nullopt;
  if (!iequals(std::string_view(*header).substr(0, SCHEME.size()), SCHEME)) return std::nullopt;
  return std::string_view(*header).substr(SCHEME.size());
}

// The value of cookie `name` in a Cookie header ("a=1; b=2").
std::optional<std::string_view> cookie_value(const std::optional<std::string>& header,
                                             std::string_view name) {
  if (!header) return std::nullopt;
  std::string_view rest = *header;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(';'), rest.size());
    std::string_view pair = rest.substr(0, end);
    rest = rest.substr(std::min(end + 1, rest.size()));
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

// A fresh random secret (64 hex digits); empty when there is no random source,
// which then matches nothing.
std::string random_secret() {
  auto secret = web_token("");
  return secret ? *secret : std::string();
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& response_headers() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Security-Policy", std::string(PAGE_CSP)},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

bool WebService::host_allowed(const HttpRequest& request) const {
  if (!request.host || !iequals(*request.host, site_.authority)) return false;
  // Browsers send Origin on cross-site requests and on every POST; a request
  // without one comes from a page of ours or from a program, never from
  // another site's script.
  return !request.origin || iequals(*request.origin, "http://" + site_.authority);
}

bool WebService::authorized(const HttpRequest& request) {
  const auto token = bearer(request.authorization);
  if (token && same_secret(*token, site_.token)) return true;
  const auto session = cookie_value(request.cookie, SESSION_COOKIE);
  if (!session) return false;
  std::lock_guard lock(signin_mutex_);
  bool found = false;
  for (const std::string& live : sessions_) found |= same_secret(*session, live);
  return found;
}

void WebService::new_code() {
  // Announced under the lock, so that the last line printed holds the current code.
  std::lock_guard lock(signin_mutex_);
  code_ = random_secret();
  if (site_.announce) site_.announce(code_);
}

std::optional<HttpResponse> WebService::admit(const HttpRequest& head) {
  if (!host_allowed(head)) return json_text(403, "forbidden: wrong Host or Origin");
  if (unsafe_path(head.path) || unsafe_path(head.target)) return json_text(400, "bad path");
  // Nothing here inflates a body: a small compressed body would become a huge one.
  if (head.content_encoding && !iequals(*head.content_encoding, "identity"))
    return json_text(415, "unsupported content encoding: send the body as it is");
  const std::string_view path = head.path;
  const bool api = path.substr(0, API.size()) == API;
  if (api && path.substr(API.size()) == "version" && head.method == "GET") return std::nullopt;
  if (api || path == BATCH_PATH || path == SIGNIN_PATH) {
    if (head.method != "POST") return json_text(405, "method not allowed");
    if (path != SIGNIN_PATH && !authorized(head))
      return json_text(401, "unauthorized: missing or wrong token");
    return std::nullopt;
  }
  if (head.method != "GET" && head.method != "HEAD") return json_text(405, "method not allowed");
  return std::nullopt;
}

HttpResponse WebService::handle(const HttpRequest& request) {
  if (auto refusal = admit(request)) return std::move(*refusal);
  if (request.body.size() > MAX_BODY_BYTES) return json_text(413, "request body too large");
  const std::string_view path = request.path;
  if (path.substr(0, API.size()) == API) {
    const std::string_view name = path.substr(API.size());
    if (name == "version" && request.method == "GET")
      return {200, std::string(JSON_TYPE), run::compact_json(util::Json(site_.version))};
    return command(request, name);
  }
  if (path == BATCH_PATH) return batch(request);
  if (path == SIGNIN_PATH) return sign_in(request);
  const auto asset = site_.asset(path);
  if (!asset) return json_text(404, "not found");
  return {200, std::string(asset->mime), std::string(asset->data)};
}

HttpResponse WebService::sign_in(const HttpRequest& request) {
  const util::Json body = util::json_depth_within(request.body)
                              ? util::Json::parse(request.body, nullptr, false)
                              : util::Json();
  if (!body.is_object() || !body.contains("code") || !body["code"].is_string())
    return json_text(400, "sign in with {\"code\": text}");
  const std::string presented = body["code"].get<std::string>();
  bool by_code = false;
  std::string session;
  {
    std::lock_guard lock(signin_mutex_);
    // Both secrets are compared every time, so timing tells neither apart.
    by_code = !code_.empty() && same_secret(presented, code_);
    const bool by_token = same_secret(presented, site_.token);
    if (!by_code && !by_token) return json_text(401, "unauthorized: wrong or used sign-in code");
    session = random_secret();
    if (session.empty()) return json_text(500, "no secure random source for a session");
    if (by_code) code_.clear();
    sessions_.push_back(session);
    if (sessions_.size() > MAX_SESSIONS) sessions_.pop_front();
  }
  // The used code is gone; the person gets a new one for the next browser.
  if (by_code) new_code();
  HttpResponse out{204, "", ""};
  out.headers.emplace_back("Set-Cookie", std::string(SESSION_COOKIE) + "=" + session +
                                             "; HttpOnly; SameSite=Strict; Path=/");
  return out;
}

// Holds the caller's turn from construction to destruction; turns are given
// in the order the tickets were drawn.
class WebService::Turn {
 public:
  explicit Turn(WebService& s) : s_(s) {
    std::unique_lock lock(s_.turn_mutex_);
    const uint64_t ticket = s_.next_ticket_++;
    s_.turn_cv_.wait(lock, [&] { return s_.serving_ == ticket; });
  }
  ~Turn() {
    {
      std::lock_guard lock(s_.turn_mutex_);
      ++s_.serving_;
    }
    s_.turn_cv_.notify_all();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  WebService& s_;
};

app::Answer WebService::answer(std::string_view name, std::string_view args) {
  auto answered = std::make_shared<std::promise<app::Answer>>();
  std::future<app::Answer> answer = answered->get_future();
  {
    // The turn ends with the dispatcher's return: at-once commands have
    // answered by then, background ones answer later on their own thread.
    Turn turn(*this);
    site_.dispatch(name, args, [answered](app::Answer a) { answered->set_value(std::move(a)); });
  }
  return answer.get();
}

HttpResponse WebService::command(const HttpRequest& request, std::string_view name) {
  app::Answer a = answer(name, request.body);
  return {app::answer_status(a), std::string(JSON_TYPE), std::move(a.json)};
}

HttpResponse WebService::batch(const HttpRequest& request) {
  auto calls = app::parse_batch(request.body);
  if (!calls) return json_text(400, calls.error());
  // Each call waits for its answer (see answer()), so the batch is written out before this returns.
  std::string out;
  app::run_batch(
      std::move(*calls),
      [this](std::string_view name, std::string_view args, app::Reply reply) {
        reply(answer(name, args));
      },
      [&out](std::string text) { out = std::move(text); });
  return {200, std::string(JSON_TYPE), std::move(out)};
}

}  // namespace shell
