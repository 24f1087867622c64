#pragma once
// Local wall-clock time: formatting with strftime patterns and RFC 3339.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {

using Clock = std::chrono::system_clock;
using Instant = Clock::time_point;

/// strftime of the instant in the local time zone ("%Y%m%d-%H%M%S").
std::string format_local(Instant t, const char* pattern);

/// Local date-time with its offset, "2026-12-14T09:30:05.123+08:00": fraction
/// digits only as needed (none, 3, 6 or 9), never "Z".
std::string rfc3339_local(Instant t);

/// Parses RFC 3339 ("Z" or an offset, optional fraction). None when malformed.
std::optional<Instant> parse_rfc3339(std::string_view text);

/// Milliseconds since the Unix epoch (0 before the epoch).
uint64_t unix_millis(Instant t);

/// Seconds since the Unix epoch (negative before it).
int64_t unix_seconds(Instant t);

}  // namespace util
