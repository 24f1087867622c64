#pragma once
// Turning the agent's stream-json output lines into transcript steps.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acct/mask.hpp"
#include "history/run.hpp"

namespace run {

/// The final answer of a run as the agent reported it on a "result" line.
struct AgentResult {
  std::string text;  // trimmed
  bool is_error = false;

  bool operator==(const AgentResult&) const = default;
};

/// What one output line yields: steps in order (all with the same time) and
/// possibly the run's result.
struct LineEvents {
  std::vector<Step> steps;
  std::optional<AgentResult> result;
};

/// The local clock time as "%H:%M:%S".
std::string now_hms();

/// Every run of white space (line breaks included) becomes one blank, both ends
/// are trimmed; longer than `max_chars` code points, the first `max_chars`
/// followed by "…". Invalid UTF-8 comes out as U+FFFD.
std::string shorten(std::string_view text, size_t max_chars);

/// Reads one output line of the agent. Lines that are not a JSON object with a
/// text "type" of "assistant" or "result" (invalid JSON, invalid UTF-8, other
/// shapes) give nothing; malformed blocks are skipped. Never throws on input.
/// Every step text and the result text pass through `masker` once decoded, in
/// addition to the masking of the raw line.
LineEvents parse_line(std::string_view line, const acct::Masker& masker);

/// `parse_line` without secrets.
LineEvents parse_line(std::string_view line);

}  // namespace run
