#pragma once
// The guard's decision on one tool call of the coding agent: let it through, or
// refuse it because it would change a protected path (credentials, signing keys
// and certificates, environment files, the repository's ".github/" folder).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace guard {

/// Protected-path patterns, sought as case-sensitive substrings. The order
/// decides which pattern a refusal names when several match.
inline constexpr std::array<std::string_view, 7> PROTECTED = {
    ".github/", ".p12", ".pem", ".keystore", ".jks", ".mobileprovision", ".env",
};

/// Substrings that mark a shell command as writing, moving or deleting files
/// (Unix shells, cmd.exe, PowerShell). A trailing blank is part of the word.
inline constexpr std::array<std::string_view, 23> WRITE_WORDS = {
    "rm ",         "mv ",      "cp ",       "sed -i",    "tee ",        "git checkout --",
    "git restore", "chmod ",   "truncate ", "unlink ",   "del ",        "erase ",
    "copy ",       "move ",    "rd ",       "rmdir ",    "Remove-Item", "Set-Content",
    "Add-Content", "Out-File", "Copy-Item", "Move-Item", "New-Item",
};

/// Decides one tool call from its tool name and its input object. Returns no
/// value to allow the call, or the refusal message (fixed Chinese text, no
/// trailing line feed). "Bash" gets the command check; "Edit", "Write",
/// "MultiEdit" and "NotebookEdit" the file check; every other name, compared
/// case-sensitively, is allowed. Missing members and wrong types allow.
std::optional<std::string> decide(std::string_view tool_name, const util::Json& tool_input);

}  // namespace guard
