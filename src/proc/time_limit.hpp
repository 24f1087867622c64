#pragma once
// The length of the minute in which time limits are given. It is one real
// minute; tests shorten it so that a limit of "1 minute" passes in a moment.
#include <chrono>
#include <cstdint>

namespace run {

/// The current length of a limit minute (60 seconds unless a test changed it).
std::chrono::milliseconds limit_minute();

/// Test seam: makes every later limit minute `length` long. Not for the product.
void set_limit_minute_for_tests(std::chrono::milliseconds length);

/// `minutes` limit minutes, at least one; very large counts are capped at about
/// a century instead of overflowing.
std::chrono::milliseconds limit_for(uint64_t minutes);

}  // namespace run
