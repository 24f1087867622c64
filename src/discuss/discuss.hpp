#pragma once
// Discussion on a pending sheet: the human's message and the agent's answer
// are kept in the sheet itself, in a "## 讨论" section at its end.
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "util/result.hpp"

namespace discuss {

/// The speaker names as they appear in the sheet.
inline constexpr std::string_view HUMAN = "我";
inline constexpr std::string_view AI = "AI";

/// Appends one entry to the sheet at `path`: the "## 讨论" heading first when
/// the text has no line starting with it, then an empty line and
/// "**speaker**（%m/%d %H:%M）：message" (the message trimmed), ending the
/// file with one line feed. Lines that read as the person's but are not among
/// the person's entries listed in `own` are escaped first (`own_entries.hpp`);
/// the person's new entry is added to that list. Fails with the system's text.
/// Holds the store lock, so a sheet that a decision moves meanwhile is never
/// written back.
util::Status append(const std::filesystem::path& path, const std::filesystem::path& own,
                    std::string_view speaker, std::string_view message);

/// One discussion turn on the pending sheet `file` of `kind` ("confirm" or
/// "accept"): appends the message, starts the agent once on the workspace with
/// the discussion prompt (60 minutes at most), appends its masked reply while
/// the sheet is still pending, and returns the reply. The sheet is under
/// discussion (`turns.hpp`) from the check that it is pending to the end. Errors are the localised
/// messages of the turn, or the system's text for the sheet.
util::Result<std::string> turn(const app::App& app, std::string_view kind, std::string_view file,
                               std::string_view message);

}  // namespace discuss
