/*
 * Pins the identifier bits for fixed counter, time and process values, then the padded hex text
 * made from such bits. Identifiers drawn live have no predictable value, so they are checked for
 * shape and one pair for being different.
 */
#include "ws/ids.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Ids, BitsFollowTheMixingFormulaWithWrapAround) {
  struct Case {
    uint64_t n, nanos, pid;
    uint32_t bits;
  } cases[] = {
      {0, 0, 0, 0x00000000},
      {0, 5, 0, 0x00000005},
      {1, 0, 0, 0x8ef1b1de},
      {7, 0, 1, 0xe729c400},
      {2, 1700000000123456789ULL, 4242, 0xbdfe4958},
      // The counter product and the shifted pid both overflow 64 bits.
      {(1ULL << 63) + 5, ~0ULL, 1ULL << 50, 0xc4df6892},
  };
  for (const auto& c : cases) EXPECT_EQ(ws::id_bits(c.n, c.nanos, c.pid), c.bits) << c.n;
}

TEST(Ids, FormatKeepsLeadingZeros) {
  EXPECT_EQ(ws::format_id("t-", 0x5), "t-00000005");
  EXPECT_EQ(ws::format_id("p-", 0x0a93f1c2), "p-0a93f1c2");
  EXPECT_EQ(ws::format_id("t-", 0xffffffff), "t-ffffffff");
}

TEST(Ids, FreshIdsArePrefixAndEightLowercaseHexDigits) {
  // Ten characters are the two of the prefix plus eight digits. The search starts at index 2
  // because t, p and the dash are not hex digits.
  const auto shaped = [](const std::string& id, const char* prefix) {
    return id.size() == 10 && id.rfind(prefix, 0) == 0 &&
           id.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
  };
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(shaped(ws::new_id("t-"), "t-"));
    EXPECT_TRUE(shaped(ws::new_id("p-"), "p-"));
  }
  EXPECT_NE(ws::new_id("t-"), ws::new_id("t-"));
}

}  // namespace
