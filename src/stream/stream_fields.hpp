#pragma once
// The few members of a stream-json event that transcript steps and results are
// made from, read without building the rest of the document.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream/stream.hpp"

namespace run {

/// Members of the tool input that may serve as a tool step's detail, in order
/// of preference.
inline constexpr std::array<std::string_view, 7> DETAIL_KEYS = {
    "command", "file_path", "pattern", "url", "query", "description", "prompt"};

/// One element of "/message/content". A member that is absent or not text is
/// none; a later duplicate member replaces an earlier one, as in a document.
struct ContentBlock {
  std::optional<std::string> type;
  std::optional<std::string> text;
  std::optional<std::string> name;
  std::array<std::optional<std::string>, DETAIL_KEYS.size()> detail;  // from "input"
};

/// The top-level members of an event object.
struct EventFields {
  std::optional<std::string> type;
  std::optional<std::string> result;
  std::optional<bool> is_error;
  std::vector<ContentBlock> blocks;  // "/message/content"; empty when not an array
};

/// Reads the line as one JSON document with `read_json`, decoding only the
/// strings kept here. None when it is not valid JSON or not an object.
std::optional<EventFields> read_event_fields(std::string_view line);

/// What a cheap look at a line tells of its top-level "type".
enum class LineKind { none, assistant, result, user, system, rate_limit, unsure };

/// A cheap look at a line before it is read: `none` only when the line cannot
/// be an object whose "type" is one the reader wants; `unsure` when only the
/// reading can tell (escapes, a byte-order mark); otherwise the kind that a
/// valid line of that shape has. Scans strings with memchr, so large tool
/// results cost little.
LineKind line_kind(std::string_view line);

/// True when the line may be an "assistant" or "result" object.
bool may_be_event(std::string_view line);

/// Reads the members of a "result" line that tell what the run cost and how
/// it ended (all but the text and is_error). None when not a JSON object.
std::optional<AgentResult> read_result_accounting(std::string_view line);

/// Reads a "rate_limit_event" line's "rate_limit_info"; none without one.
std::optional<RateLimit> read_rate_limit(std::string_view line);

/// Reads a "system" line: its api_retry notice or its init line's
/// "apiKeySource" into `events`.
void read_system_line(std::string_view line, LineEvents& events);

}  // namespace run
