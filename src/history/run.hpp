#pragma once
// The run record and its transcript steps.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"

namespace run {

struct Step {
  std::string t;     // local "%H:%M:%S"
  std::string kind;  // "say", "tool", "done" or "err"
  std::string text;
};

struct Run {
  uint64_t id = 0;
  std::string task_id;
  std::string task;
  std::string start;               // RFC 3339, local offset
  std::optional<std::string> end;  // none while running
  std::string status;              // "running", "ok", "failed", "timeout", "stopped"
  std::string summary;
  std::string log;
  std::vector<Step> steps;  // live transcript; never written to the history
};

/// The run as written to the history and sent to the page (no steps).
util::Json to_json(const Run& run);
util::Json to_json(const Step& step);

/// One compact JSON text (no blanks, no line feed). Invalid UTF-8 inside
/// strings is written as U+FFFD rather than failing.
std::string compact_json(const util::Json& j);

}  // namespace run
