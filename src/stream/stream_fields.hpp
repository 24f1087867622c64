#pragma once
// The few members of a stream-json event that transcript steps and results are
// made from, read without building the rest of the document.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// A cheap look at a line before it is read: false only when the line cannot
/// be an object whose "type" is the text "assistant" or "result" (whatever the
/// rest holds), so the reading can be skipped. Scans strings with memchr, so
/// large tool results cost little.
bool may_be_event(std::string_view line);

}  // namespace run
