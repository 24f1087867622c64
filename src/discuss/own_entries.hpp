#pragma once
// Which of a sheet's discussion entries are the person's own.
//
// The page draws a line "**我**（time）：…" as the person's bubble, and the next
// turn's agent reads it as the person's words. The agent can write such a line
// (in its reply, or into the sheet, quoting an issue), so the line itself proves
// nothing. This program therefore keeps, in the workspace's own folder, the list
// of the person's entries it appended to each sheet, and every person-looking
// line that does not start one of those entries is escaped ("\*\*我\*\*"): shown
// as plain text, it no longer reads as the person. This happens whenever the
// sheet is appended to (so the agent of the next turn reads the escaped file)
// and whenever the page is given the sheet. The sheet's format stays as it was.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace discuss {

/// The list of the person's entries of the sheet at `rel` (relative to `root`).
std::filesystem::path own_entries_file(const std::filesystem::path& root,
                                       const std::filesystem::path& rel);

/// The entries in `file`, oldest first; none when it is missing or damaged.
std::vector<std::string> read_own_entries(const std::filesystem::path& file);

/// Adds `entry` to the list in `file` (folders made as needed).
util::Status add_own_entry(const std::filesystem::path& file, const std::string& entry);

/// `text` with every line that reads as the person's entry header escaped, unless
/// it starts one of `own` (each used once) that ends the text or is followed by a
/// blank line and the next entry's header; the lines of such an entry are kept.
std::string neutralised(std::string_view text, const std::vector<std::string>& own);

}  // namespace discuss
