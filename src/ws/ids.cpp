/*
 * Mixes three inputs into 32 bits and prints them after a prefix, with the mixing kept free of
 * live state so that equal inputs give equal identifiers.
 */
#include "ws/ids.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace ws {

uint32_t id_bits(uint64_t n, uint64_t nanos, uint64_t pid) {
  const uint64_t x = (n * 0x9E3779B97F4A7C15ULL) ^ nanos ^ (pid << 17);
  // Folds high bits into the low half before the cast drops the upper 32.
  return static_cast<uint32_t>(x ^ (x >> 29));
}

std::string format_id(std::string_view prefix, uint32_t bits) {
  // Eight digits and the closing NUL.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(bits));
  std::string id(prefix);
  id += hex;
  return id;
}

std::string new_id(std::string_view prefix) {
  static std::atomic<uint64_t> counter{0};
  const uint64_t n = counter.fetch_add(1);
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  const uint64_t t = nanos < 0 ? 0 : static_cast<uint64_t>(nanos);
  return format_id(prefix, id_bits(n, t, static_cast<uint64_t>(::getpid())));
}

}  // namespace ws
