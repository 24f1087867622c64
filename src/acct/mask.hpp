#pragma once
// Masking of secrets in everything the system records or shows. A secret is
// found in its raw form and in any form a JSON string writer may give it
// (\" \\ \/ \n \t and the other short escapes, \uXXXX in either case, surrogate
// pairs), also when raw and escaped characters mix, because the agent's output
// lines are JSON.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline namespace ferrule_accounts {
namespace acct {

/// Masks a fixed set of secrets; build it once per run and use it for every
/// line. One pass over the text, with a filter on each pair of bytes that
/// rules out most positions at once.
class Masker {
 public:
  /// Empty entries are ignored; order and duplicates do not matter.
  explicit Masker(const std::vector<std::string>& secrets);

  /// `text` with every stretch that spells a secret replaced by "***".
  /// Overlapping stretches (also of different secrets) become one "***", so no
  /// byte of any secret survives; stretches that only touch stay separate.
  std::string mask(std::string_view text) const;
  /// The same without a copy when nothing is masked: `text` itself, or the
  /// masked text written to `masked`, which the returned view then points into.
  std::string_view mask(std::string_view text, std::string& masked) const;

  bool empty() const { return secrets_.empty(); }

 private:
  struct Unit {    // one character of a secret
    uint32_t cp;   // code point, or INVALID for a byte that is not UTF-8
    uint32_t off;  // its bytes in `bytes`
    uint32_t len;
  };
  struct Secret {
    std::string bytes;
    std::vector<Unit> units;
  };
  static constexpr uint32_t INVALID = 0xFFFFFFFF;

  /// Writes the masked text to `out`; false (`out` unspecified) when nothing is masked.
  bool mask_into(std::string_view text, std::string& out) const;
  /// The first position from `i` on where a match may start, or text.size().
  size_t next_candidate(std::string_view text, size_t i) const;
  size_t longest_match_end(std::string_view text, size_t i) const;
  size_t match_end(const Secret& s, std::string_view text, size_t start) const;
  void add_filter_bits(const Secret& s);

  std::vector<Secret> secrets_;
  std::vector<uint32_t> first_cp_;                          // per secret
  uint64_t first_cp_bits_ = 0;                              // bit (cp % 64) of each first_cp_
  std::array<std::vector<uint32_t>, 256> by_first_byte_{};  // secret indexes
  // One byte for each pair of text bytes (keyed by pair_key): may a match start
  // at the first? A byte rather than a bit: one load a position, and the pairs
  // of ordinary text touch only a few kilobytes of it.
  std::vector<uint8_t> pairs_;
  std::array<bool, 256> one_byte_{};                        // a secret of exactly this one byte
};

/// Every occurrence of each secret in `text`, raw or JSON-escaped, replaced by
/// "***" (see Masker::mask). For many texts build one Masker instead.
std::string redact(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace acct
}  // namespace ferrule_accounts
