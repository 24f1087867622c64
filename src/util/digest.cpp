/*
 * Folds each byte into a 64-bit state, XOR before multiply, and prints it zero-padded to a fixed
 * width.
 */
#include "util/digest.hpp"

#include <cstdint>
#include <cstdio>

namespace util {

std::string digest(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

}  // namespace util
