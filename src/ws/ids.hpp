#pragma once
// Identifiers of tasks ("t-") and projects ("p-"): a prefix and eight lowercase
// hexadecimal digits, kept in the file's header under "ID".
#include <cstdint>
#include <string>
#include <string_view>

namespace ws {

inline constexpr std::string_view TASK_ID_PREFIX = "t-";
inline constexpr std::string_view PROJECT_ID_PREFIX = "p-";

/// A fresh identifier: the prefix and eight hex digits mixed from a
/// process-wide counter, the clock and the process id. Not checked against
/// existing files. Thread-safe.
std::string new_id(std::string_view prefix);

/// The 32 identifier bits for counter value `n`, clock reading `nanos` (since
/// the Unix epoch) and process id `pid`; `new_id` is this with live inputs.
uint32_t id_bits(uint64_t n, uint64_t nanos, uint64_t pid);

/// The prefix followed by `bits` as eight lowercase hex digits.
std::string format_id(std::string_view prefix, uint32_t bits);

}  // namespace ws
