#pragma once
// Turning the agent's stream-json output lines into transcript steps.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acct/mask.hpp"
#include "history/run.hpp"

namespace run {

/// The final answer of a run as the agent reported it on a "result" line,
/// with what it cost and how it ended.
struct AgentResult {
  std::string text;  // trimmed
  bool is_error = false;
  std::string subtype;          // "success", "error_max_budget_usd", …
  std::string terminal_reason;  // "completed", "api_error", …
  std::optional<int64_t> api_error_status;
  std::string api_error_type;  // "rate_limit_error", "authentication_error", …
  std::optional<double> cost_usd;
  std::optional<Tokens> tokens;  // summed over "modelUsage"
  std::optional<int64_t> turns;
  std::string session;

  bool operator==(const AgentResult&) const = default;
};

/// A "rate_limit_event" line: the state of the sign-in's usage limit.
struct RateLimit {
  std::string status;  // "allowed", "allowed_warning", "rejected"
  std::optional<int64_t> resets_at;  // epoch seconds
  std::string kind;                  // "rateLimitType"

  bool operator==(const RateLimit&) const = default;
};

/// A "system"/"api_retry" line: the agent retries a failed API request.
struct ApiRetry {
  int64_t attempt = 0;
  int64_t max_retries = 0;
  std::optional<int64_t> error_status;
  std::string error;  // "overloaded", "authentication_failed", "unknown", …

  bool operator==(const ApiRetry&) const = default;
};

/// What one output line yields: steps in order (all with the same time) and
/// possibly the run's result or one of the agent's notices.
struct LineEvents {
  std::vector<Step> steps;
  std::optional<AgentResult> result;
  std::optional<RateLimit> rate_limit;
  std::optional<ApiRetry> retry;
  std::optional<std::string> api_key_source;  // from the "system"/"init" line
  bool progress = false;  // an answer, a tool result or the result
};

/// The local clock time as "%H:%M:%S".
std::string now_hms();

/// Every run of white space (line breaks included) becomes one blank, both ends
/// are trimmed; longer than `max_chars` code points, the first `max_chars`
/// followed by "…". Invalid UTF-8 comes out as U+FFFD.
std::string shorten(std::string_view text, size_t max_chars);

/// Reads one output line of the agent. Lines that are not a JSON object with a
/// text "type" of "assistant", "user", "result", "system" or
/// "rate_limit_event" (invalid JSON, invalid UTF-8, other shapes) give
/// nothing; malformed blocks are skipped. Only the rare notice and result
/// lines are read whole. Never throws on input.
/// Every step text and the result text pass through `masker` once decoded, in
/// addition to the masking of the raw line.
LineEvents parse_line(std::string_view line, const acct::Masker& masker);

/// The transcript's text for an API retry ("API overloaded, retry 3 of 10").
std::string retry_text(const ApiRetry& retry);
/// The same text untranslated: its Chinese catalogue text and values.
Source retry_source(const ApiRetry& retry);

/// `parse_line` without secrets.
LineEvents parse_line(std::string_view line);

}  // namespace run
