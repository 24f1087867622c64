#pragma once
// Step lines in a run's log file. The log mixes the agent's own output lines
// with step lines: "#workhand", one blank, then the step as compact JSON with
// "t", "kind" and "text", ended by a line feed. Only step lines are read back.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/run.hpp"

namespace run {

/// The start of every step line: the marker and its blank.
inline constexpr std::string_view STEP_MARKER = "#workhand ";

/// The step's log line, line feed included.
std::string step_log_line(const Step& step);

/// The source a JSON object holds under `key` (text) and `vars` (an object of texts); empty
/// when it holds none. Values that are not text are left out.
Source source_of(const util::Json& j, const char* key, const char* vars);

/// Reads one log line (without its line feed; one trailing carriage return is
/// ignored). None unless it starts with STEP_MARKER followed by a JSON object
/// whose "t", "kind" and "text" are all text (other members are ignored).
std::optional<Step> parse_step_line(std::string_view line);

/// The steps stored in a run's log, in file order. A missing or unreadable log
/// (or a folder) gives an empty list. Reads the file in blocks and keeps only
/// step lines in memory, so large agent output lines cost no memory; a damaged
/// or non-UTF-8 step line is skipped and the rest still load.
std::vector<Step> steps_from_log(const std::filesystem::path& log);

}  // namespace run
