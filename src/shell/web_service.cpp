#include "shell/web_service.hpp"

#include <cstdio>
#include <future>
#include <memory>

#include "history/run.hpp"
#include "shell/page_policy.hpp"
#include "shell/web_config.hpp"
#include "util/json.hpp"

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

int status_of(const app::Answer& a) {
  switch (a.kind) {
    case app::Answer::Kind::ok:
      return 200;
    case app::Answer::Kind::rejected:
      return 422;
    case app::Answer::Kind::bad_request:
      break;
  }
  return 400;
}

// 64-bit FNV-1a of an answer, in hex. It only tells the page whether an answer
// changed since it last saw one; it guards nothing.
std::string digest(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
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

bool WebService::authorized(const HttpRequest& request) const {
  const auto token = bearer(request.authorization);
  return token && same_secret(*token, site_.token);
}

HttpResponse WebService::handle(const HttpRequest& request) {
  if (!host_allowed(request)) return json_text(403, "forbidden: wrong Host or Origin");
  if (unsafe_path(request.path) || unsafe_path(request.target)) return json_text(400, "bad path");
  if (request.body.size() > MAX_BODY_BYTES) return json_text(413, "request body too large");
  const std::string_view path = request.path;
  if (path.substr(0, API.size()) == API) {
    const std::string_view name = path.substr(API.size());
    if (name == "version" && request.method == "GET")
      return {200, std::string(JSON_TYPE), run::compact_json(util::Json(site_.version))};
    if (request.method != "POST") return json_text(405, "method not allowed");
    if (!authorized(request)) return json_text(401, "unauthorized: missing or wrong token");
    return command(request, name);
  }
  if (path == BATCH_PATH) {
    if (request.method != "POST") return json_text(405, "method not allowed");
    if (!authorized(request)) return json_text(401, "unauthorized: missing or wrong token");
    return batch(request);
  }
  if (request.method != "GET" && request.method != "HEAD")
    return json_text(405, "method not allowed");
  const auto asset = site_.asset(path);
  if (!asset) return json_text(404, "not found");
  return {200, std::string(asset->mime), std::string(asset->data)};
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
  return {status_of(a), std::string(JSON_TYPE), std::move(a.json)};
}

HttpResponse WebService::batch(const HttpRequest& request) {
  const util::Json calls = util::Json::parse(request.body, nullptr, false);
  if (!calls.is_array() || calls.empty() || calls.size() > MAX_BATCH_CALLS)
    return json_text(400, "a batch is an array of 1 to " + std::to_string(MAX_BATCH_CALLS) + " calls");
  for (const util::Json& call : calls) {
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string() ||
        (call.contains("args") && !call["args"].is_object()) ||
        (call.contains("seen") && !call["seen"].is_string()))
      return json_text(400, "each call of a batch is {\"cmd\": text, \"args\": object, \"seen\": text}");
  }
  util::Json out = util::Json::array();
  for (const util::Json& call : calls) {
    const std::string args = call.contains("args") ? call["args"].dump() : "{}";
    const app::Answer a = answer(call["cmd"].get<std::string>(), args);
    const int status = status_of(a);
    const std::string etag = digest(a.json);
    util::Json item = {{"status", status}, {"etag", etag}};
    if (status != 200 || call.value("seen", "") != etag) item["body"] = a.json;
    out.push_back(std::move(item));
  }
  return {200, std::string(JSON_TYPE), run::compact_json(out)};
}

}  // namespace shell
