// The rare lines of the agent's stream that tell what a run cost and why it
// ended: the result line's accounting, usage-limit events, API retries and
// the init line. Each comes a few times per run, so the document library
// reads them whole.
#include <cmath>

#include "stream/stream_fields.hpp"
#include "util/json.hpp"

namespace run {

namespace {

using util::Json;

// A failed parse yields a discarded value instead of throwing. It comes back as null, just like
// valid JSON that is not an object, so callers need only the one is_object() test.
Json parse_object(std::string_view line) {
  Json doc = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  return doc.is_object() ? doc : Json();
}

std::string text_at(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts a count written as a float as well, cutting it toward zero: 3.0 gives 3 and 2.7 gives 2.
// A member that is absent or not a number gives none, which callers can tell from a real 0.
std::optional<int64_t> whole_at(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // Converting a double that int64_t cannot hold is undefined, so the size is checked first. The
    // bound lies just under 2^53, where doubles still hold whole numbers exactly; 1e16 gives none.
    if (std::isfinite(d) && std::abs(d) < 9e15) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> money_at(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  const double d = it->get<double>();
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return d;
}

// Negative counts become 0 before the cast, since -1 as uint64_t would swell the sums in
// model_tokens to a huge number.
uint64_t count_at(const Json& obj, const char* key) {
  const auto n = whole_at(obj, key);
  return n && *n > 0 ? static_cast<uint64_t>(*n) : 0;
}

// Sums every model's counts; none when the line has no per-model usage.
std::optional<Tokens> model_tokens(const Json& doc) {
  const auto usage = doc.find("modelUsage");
  if (usage == doc.end() || !usage->is_object()) return std::nullopt;
  Tokens sum;
  // Iterating an object visits its values, one per model: inputTokens of 100 and 20 give input
  // 120. An empty "modelUsage" object still returns zero counts, not none.
  for (const Json& model : *usage) {
    if (!model.is_object()) continue;
    sum.input += count_at(model, "inputTokens");
    sum.output += count_at(model, "outputTokens");
    sum.cache_read += count_at(model, "cacheReadInputTokens");
    sum.cache_write += count_at(model, "cacheCreationInputTokens");
  }
  return sum;
}

}  // namespace

// Each member is read on its own, so one that is absent or of the wrong type is left empty without
// costing the others. parse_line adds text and is_error afterwards.
std::optional<AgentResult> read_result_accounting(std::string_view line) {
  const Json doc = parse_object(line);
  if (!doc.is_object()) return std::nullopt;
  AgentResult r;
  r.subtype = text_at(doc, "subtype");
  r.terminal_reason = text_at(doc, "terminal_reason");
  r.api_error_status = whole_at(doc, "api_error_status");
  r.api_error_type = text_at(doc, "api_error_type");
  r.cost_usd = money_at(doc, "total_cost_usd");
  r.tokens = model_tokens(doc);
  r.turns = whole_at(doc, "num_turns");
  r.session = text_at(doc, "session_id");
  return r;
}

std::optional<RateLimit> read_rate_limit(std::string_view line) {
  const Json doc = parse_object(line);
  if (!doc.is_object()) return std::nullopt;
  const auto info = doc.find("rate_limit_info");
  if (info == doc.end() || !info->is_object()) return std::nullopt;
  return RateLimit{text_at(*info, "status"), whole_at(*info, "resetsAt"),
                   text_at(*info, "rateLimitType")};
}

void read_system_line(std::string_view line, LineEvents& events) {
  const Json doc = parse_object(line);
  if (!doc.is_object()) return;
  const std::string subtype = text_at(doc, "subtype");
  if (subtype == "api_retry") {
    // Missing counters fall back to 0, but error_status stays optional because retry_source words
    // a retry without a status differently.
    events.retry =
        ApiRetry{whole_at(doc, "attempt").value_or(0), whole_at(doc, "max_retries").value_or(0),
                 whole_at(doc, "error_status"), text_at(doc, "error")};
  } else if (subtype == "init" && doc.contains("apiKeySource")) {
    // Set whenever an init line has the member, so a value that is not text gives an empty string,
    // while an absent member leaves none.
    events.api_key_source = text_at(doc, "apiKeySource");
  }
}

}  // namespace run
