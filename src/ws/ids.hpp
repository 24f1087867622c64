#pragma once
// Identifiers of tasks ("t-") and projects ("p-"): a prefix and eight lowercase
// hexadecimal digits, kept in the file's header under "ID".
#include <string>
#include <string_view>

namespace ws {

inline constexpr std::string_view TASK_ID_PREFIX = "t-";
inline constexpr std::string_view PROJECT_ID_PREFIX = "p-";

/// A fresh identifier: the prefix and eight hex digits mixed from a
/// process-wide counter, the clock and the process id. Not checked against
/// existing files. Thread-safe.
std::string new_id(std::string_view prefix);

}  // namespace ws
