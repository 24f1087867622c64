#include "acct/mask.hpp"

#include <algorithm>
#include <cstring>

#include "util/text.hpp"

inline namespace ferrule_accounts {
namespace acct {

namespace {

struct Escape {
  uint32_t cp = 0;
  size_t len = 0;  // 0: no JSON escape starts here
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits of a \uXXXX at `i`, or -1.
long hex4_at(std::string_view t, size_t i) {
  if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return -1;
  long v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const int h = hex_value(t[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// The JSON string escape starting at t[i] == '\\'.
Escape decode_escape(std::string_view t, size_t i) {
  if (i + 1 >= t.size()) return {};
  switch (t[i + 1]) {
    case '"':
      return {'"', 2};
    case '\\':
      return {'\\', 2};
    case '/':
      return {'/', 2};
    case 'b':
      return {'\b', 2};
    case 'f':
      return {'\f', 2};
    case 'n':
      return {'\n', 2};
    case 'r':
      return {'\r', 2};
    case 't':
      return {'\t', 2};
    case 'u':
      break;
    default:
      return {};
  }
  const long v = hex4_at(t, i);
  if (v < 0) return {};
  if (v >= 0xD800 && v <= 0xDBFF) {
    const long low = hex4_at(t, i + 6);
    if (low >= 0xDC00 && low <= 0xDFFF)
      return {static_cast<uint32_t>(0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00)), 12};
  }
  return {static_cast<uint32_t>(v), 6};
}

// The letter of the two-character escape of `cp`, or 0 when it has none.
char short_escape_letter(uint32_t cp) {
  switch (cp) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

// The filter's key for the two bytes at `at`: one load, in the machine's order,
// the same for the text and for the secrets.
unsigned pair_key(const unsigned char* at) {
  uint16_t key;
  std::memcpy(&key, at, 2);
  return key;
}

unsigned pair_key(unsigned a, unsigned b) {
  const unsigned char two[2] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b)};
  return pair_key(two);
}

// A small set of text offsets (the ends of the partial matches so far).
struct Offsets {
  static constexpr int CAP = 32;  // only secrets full of backslashes come near it
  size_t at[CAP];
  int n = 0;
  void add(size_t v) {
    for (int k = 0; k < n; ++k)
      if (at[k] == v) return;
    if (n < CAP) at[n++] = v;
  }
};

}  // namespace

Masker::Masker(const std::vector<std::string>& secrets) : pairs_(65536, 0) {
  for (const auto& bytes : secrets) {
    if (bytes.empty()) continue;
    Secret s{bytes, {}};
    for (size_t pos = 0; pos < bytes.size();) {
      const size_t start = pos;
      char32_t cp = util::decode_utf8(bytes, pos);
      const std::string_view raw(bytes.data() + start, pos - start);
      if (cp == 0xFFFD && raw != "\xEF\xBF\xBD") cp = INVALID;
      s.units.push_back({static_cast<uint32_t>(cp), static_cast<uint32_t>(start),
                         static_cast<uint32_t>(raw.size())});
    }
    const auto index = static_cast<uint32_t>(secrets_.size());
    by_first_byte_[static_cast<unsigned char>(bytes[0])].push_back(index);
    first_cp_.push_back(s.units[0].cp);
    first_cp_bits_ |= 1ULL << (s.units[0].cp & 63);
    add_filter_bits(s);
    secrets_.push_back(std::move(s));
  }
}

void Masker::add_filter_bits(const Secret& s) {
  auto set = [&](unsigned a, unsigned b) { pairs_[pair_key(a, b)] = 1; };
  const auto b0 = static_cast<unsigned char>(s.bytes[0]);
  if (s.bytes.size() == 1) {
    one_byte_[b0] = true;
    for (unsigned b = 0; b < 256; ++b) set(b0, b);
  } else {
    set(b0, static_cast<unsigned char>(s.bytes[1]));
    set(b0, '\\');  // the second character escaped
  }
  // The first character escaped: as \uXXXX always, by its short form if it has one.
  set('\\', 'u');
  if (const char letter = short_escape_letter(s.units[0].cp)) set('\\', letter);
}

size_t Masker::next_candidate(std::string_view t, size_t i) const {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const uint8_t* pairs = pairs_.data();
  const size_t n = t.size();
  const auto hit = [&](size_t k) { return pairs[pair_key(p + k)]; };
  // Four positions a round with one branch: nearly every round finds nothing.
  while (i + 4 < n && (hit(i) | hit(i + 1) | hit(i + 2) | hit(i + 3)) == 0) i += 4;
  for (; i + 1 < n; ++i)
    if (hit(i)) return i;
  if (i + 1 == n && one_byte_[p[i]]) return i;
  return n;
}

size_t Masker::match_end(const Secret& s, std::string_view t, size_t start) const {
  Offsets a, b;
  Offsets* cur = &a;
  Offsets* next = &b;
  cur->add(start);
  for (const Unit& u : s.units) {
    next->n = 0;
    for (int k = 0; k < cur->n; ++k) {
      const size_t p = cur->at[k];
      const bool raw = u.len == 1
                           ? p < t.size() && t[p] == s.bytes[u.off]
                           : p + u.len <= t.size() &&
                                 std::memcmp(t.data() + p, s.bytes.data() + u.off, u.len) == 0;
      if (raw) next->add(p + u.len);
      if (u.cp != INVALID && p < t.size() && t[p] == '\\') {
        const Escape e = decode_escape(t, p);
        if (e.len != 0 && e.cp == u.cp) next->add(p + e.len);
      }
    }
    if (next->n == 0) return 0;
    std::swap(cur, next);
  }
  return *std::max_element(cur->at, cur->at + cur->n);
}

size_t Masker::longest_match_end(std::string_view t, size_t i) const {
  size_t best = 0;
  // The escape after the first byte, decoded once for all the secrets it starts.
  const Escape next = i + 1 < t.size() && t[i + 1] == '\\' ? decode_escape(t, i + 1) : Escape{};
  // Whether what follows a raw first byte can go on as `s`: rules out most
  // secrets that share the first byte before a full match is tried.
  const auto may_go_on = [&](const Secret& s) {
    if (s.bytes.size() == 1) return true;
    if (i + 1 >= t.size()) return false;
    if (t[i + 1] == s.bytes[1]) return true;
    // Its second character escaped, which needs a first character of one byte.
    return next.len != 0 && s.units[0].len == 1 && s.units.size() > 1 &&
           next.cp == s.units[1].cp;
  };
  for (uint32_t idx : by_first_byte_[static_cast<unsigned char>(t[i])])
    if (may_go_on(secrets_[idx])) best = std::max(best, match_end(secrets_[idx], t, i));
  if (t[i] == '\\') {
    const Escape e = decode_escape(t, i);
    // Text that names a \uXXXX (as "\\u4efb") comes here often: no secret starts with most.
    if (e.len == 0 || !((first_cp_bits_ >> (e.cp & 63)) & 1)) return best;
    for (size_t idx = 0; idx < secrets_.size(); ++idx)
      if (first_cp_[idx] == e.cp) best = std::max(best, match_end(secrets_[idx], t, i));
  }
  return best;
}

bool Masker::mask_into(std::string_view t, std::string& out) const {
  out.clear();
  size_t copied = 0;                  // t[0, copied) is in `out`
  size_t run_start = 0, run_end = 0;  // the masked stretch being extended
  bool in_run = false;
  auto close_run = [&] {
    out.append(t, copied, run_start - copied);
    out += "***";
    copied = run_end;
    in_run = false;
  };
  for (size_t i = next_candidate(t, 0); i < t.size(); i = next_candidate(t, i + 1)) {
    if (in_run && i >= run_end) close_run();
    const size_t end = longest_match_end(t, i);
    if (end == 0) continue;
    if (in_run) {
      run_end = std::max(run_end, end);
    } else {
      if (copied == 0) out.reserve(t.size());
      in_run = true;
      run_start = i;
      run_end = end;
    }
  }
  if (in_run) close_run();
  if (copied == 0) return false;
  out.append(t, copied, std::string_view::npos);
  return true;
}

std::string_view Masker::mask(std::string_view text, std::string& masked) const {
  if (secrets_.empty() || !mask_into(text, masked)) return text;
  return masked;
}

std::string Masker::mask(std::string_view text) const {
  std::string out;
  if (secrets_.empty() || !mask_into(text, out)) return std::string(text);
  return out;
}

std::string redact(std::string_view text, const std::vector<std::string>& secrets) {
  return Masker(secrets).mask(text);
}

}  // namespace acct
}  // namespace ferrule_accounts
