#pragma once
// The run record and its transcript steps.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/json.hpp"

namespace run {

/// One of ferrule's own texts before translation: its Chinese catalogue text and the values of
/// its "{name}" places, kept beside the translated text so that a page in another language can
/// show it in that language. An empty key: the text is the agent's, not ferrule's.
struct Source {
  std::string key;
  std::vector<std::pair<std::string, std::string>> vars;

  bool operator==(const Source&) const = default;
};

struct Step {
  std::string t;     // local "%H:%M:%S"
  std::string kind;  // "say", "tool", "done" or "err"
  std::string text;
  Source source = {};  // written as "key" and "vars" when set
};

/// Tokens of a run, summed over the models it used.
struct Tokens {
  uint64_t input = 0;
  uint64_t output = 0;
  uint64_t cache_read = 0;
  uint64_t cache_write = 0;

  bool operator==(const Tokens&) const = default;
};

struct Run {
  uint64_t id = 0;
  std::string task_id;
  std::string task;
  std::string start;               // RFC 3339, local offset
  std::optional<std::string> end;  // none while running
  // "running", "ok", "failed", "timeout", "stopped", "limited", "stalled", "signin"
  std::string status;
  std::string summary;
  Source summary_source;  // written as "summary_key" and "summary_vars" when set
  std::string log;
  std::vector<Step> steps;  // live transcript; never written to the history
  // What the agent reported on its result line; none for older lines and runs
  // that ended without one.
  std::optional<double> cost_usd;
  std::optional<Tokens> tokens;
  std::optional<int64_t> turns;
  std::string session;                // the agent's session id; empty: unknown
  std::optional<int64_t> api_error;   // the HTTP status of the API error that ended it
  bool estimate = false;              // a subscription sign-in: the cost is not billed
};

/// Adds a source's members under `key` and `vars` (values only when there are some); nothing
/// for a text without one, so the lines of the agent's own summaries stay as they were.
void put_source(util::Json& j, const Source& source, const char* key, const char* vars);

/// The run as written to the history and sent to the page (no steps).
util::Json to_json(const Run& run);
util::Json to_json(const Step& step);

/// One compact JSON text (no blanks, no line feed). Invalid UTF-8 inside
/// strings is written as U+FFFD rather than failing.
std::string compact_json(const util::Json& j);

}  // namespace run
