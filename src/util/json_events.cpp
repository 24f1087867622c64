/*
 * Checks a JSON text strictly in one pass and reports each piece to a `JsonEvents` handler as soon
 * as it is read, without building a tree. One cursor is shared by the whole reader: each helper
 * moves it past what it accepts, and after a failure nothing reads on from it. Open containers are
 * kept in a vector instead of on the call stack, so deep nesting costs heap memory and no
 * recursion. Events sent before an error are not taken back, so a handler's result counts only
 * once the read has returned true.
 */
#include "util/json_events.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <vector>

#include "util/text.hpp"

namespace util {

namespace {

using Byte = unsigned char;

// Bytes that end a run of plain string characters: the quote, the backslash,
// control characters and every byte of a multi-byte UTF-8 sequence.
constexpr std::array<bool, 256> STRING_STOP = [] {
  std::array<bool, 256> stop{};
  for (int c = 0; c < 256; ++c) stop[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  return stop;
}();

bool is_digit(Byte c) { return c >= '0' && c <= '9'; }
bool in(Byte c, Byte lo, Byte hi) { return c >= lo && c <= hi; }

int hex_digit(Byte c) {
  if (is_digit(c)) return c - '0';
  if (in(c, 'a', 'f')) return c - 'a' + 10;
  if (in(c, 'A', 'F')) return c - 'A' + 10;
  return -1;
}

// For a number the double conversion found out of range: true when it is too
// large (rejected, as the library rejects infinite values), false when it is
// too small (read as zero). `digits` is the number without sign and exponent.
bool is_overflow(std::string_view digits, std::string_view exponent) {
  // `order` is the power of ten of the first nonzero digit: 2 for "250", -3 for "0.004".
  long long order = 0;
  const size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const size_t lead = whole.find_first_not_of('0');
  if (lead != std::string_view::npos) {
    order = static_cast<long long>(whole.size() - lead) - 1;
  } else if (point != std::string_view::npos) {
    const size_t first = digits.substr(point + 1).find_first_not_of('0');
    if (first == std::string_view::npos) return false;  // zero
    order = -1 - static_cast<long long>(first);
  }
  long long exp = 0;
  const bool negative = !exponent.empty() && exponent[0] == '-';
  // Growth stops once the value reaches 1000000000, so a very long exponent cannot overflow; a
  // sign character is skipped here.
  for (const char c : exponent)
    if (is_digit(static_cast<Byte>(c)) && exp < 1000000000) exp = exp * 10 + (c - '0');
  // The sign is enough, since the number is already known to be out of range: 1e400 gives 400, too
  // large; 0.001e-400 gives -403, too small.
  return order + (negative ? -exp : exp) > 0;
}

class Reader {
 public:
  Reader(std::string_view doc, JsonEvents& events)
      : p_(reinterpret_cast<const Byte*>(doc.data())), end_(p_ + doc.size()), ev_(events) {}

  // Each turn of the outer loop reads the start of one value; the inner loop then handles what may
  // follow a finished value. `[1,{}]` reports start_array, number, start_object, end_object,
  // end_array.
  bool run() {
    if (p_ != end_ && *p_ == 0xEF) {
      if (end_ - p_ < 3 || p_[1] != 0xBB || p_[2] != 0xBF) return false;
      p_ += 3;
    }
    std::vector<bool> in_object;  // the open containers, innermost last
    for (;;) {
      skip_space();
      if (p_ == end_) return false;
      const Byte c = *p_;
      if (c == '{' || c == '[') {
        ++p_;
        c == '{' ? ev_.start_object() : ev_.start_array();
        skip_space();
        // An empty container is closed here and never pushed. This is the one place where a closer
        // may come without a value before it, so `[1,]` fails: after the comma, `]` is taken for a
        // scalar.
        if (p_ != end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
          c == '{' ? ev_.end_object() : ev_.end_array();
        } else {
          in_object.push_back(c == '{');
          // The name is read along with the brace or comma before it, so the top of the loop meets
          // only values.
          if (c == '{' && !member_name()) return false;
          continue;  // the first element
        }
      } else if (!scalar()) {
        return false;
      }
      // A value is complete: close containers until one goes on with a comma.
      for (;;) {
        skip_space();
        // After the outermost value, only white space may remain.
        if (in_object.empty()) return p_ == end_;
        if (p_ == end_) return false;
        if (*p_ == ',') {
          ++p_;
          if (in_object.back() && !member_name()) return false;
          break;
        }
        // The closer must match the innermost container, so `[1}` is refused.
        if (*p_ != (in_object.back() ? '}' : ']')) return false;
        ++p_;
        in_object.back() ? ev_.end_object() : ev_.end_array();
        in_object.pop_back();
      }
    }
  }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Reads a name and its colon. The key is reported only once the colon is seen, and it is decoded
  // whatever `wants_text` says.
  bool member_name() {
    skip_space();
    if (p_ == end_ || *p_ != '"') return false;
    ++p_;
    std::string name;
    if (!string_body(&name)) return false;
    skip_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    ev_.key(std::move(name));
    return true;
  }

  // Needs a byte at the cursor; the caller has already ruled out the end and the opening brackets.
  bool scalar() {
    switch (*p_) {
      case '"': {
        ++p_;
        // The handler is asked anew for each string value. A skipped one is checked just as
        // strictly but not copied.
        if (!ev_.wants_text()) {
          if (!string_body(nullptr)) return false;
          ev_.skipped_text();
          return true;
        }
        std::string value;
        if (!string_body(&value)) return false;
        ev_.text(std::move(value));
        return true;
      }
      case 't':
        // The comma expression reports the event only after the word matched, then yields true.
        return literal("true") && (ev_.boolean(true), true);
      case 'f':
        return literal("false") && (ev_.boolean(false), true);
      case 'n':
        return literal("null") && (ev_.other_value(), true);
      default: {
        const Byte* start = p_;
        if (!number()) return false;
        // The handler gets the number as written, as a view into the document, not as a converted
        // value.
        ev_.number(std::string_view(reinterpret_cast<const char*>(start),
                                    static_cast<size_t>(p_ - start)));
        return true;
      }
    }
  }

  // Does not look past the word: "truex" matches here, and `run` then fails on the "x".
  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size()) return false;
    if (std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // After the opening quote; ends after the closing one. `out` (may be null)
  // receives the decoded text.
  bool string_body(std::string* out) {
    for (;;) {
      const Byte* run = p_;
      while (p_ != end_ && !STRING_STOP[*p_]) ++p_;
      // Plain characters are copied a run at a time; only the byte that stopped the run needs a
      // closer look.
      if (out) out->append(run, p_);
      if (p_ == end_) return false;
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      if (*p_ == '\\') {
        if (!escape(out)) return false;
      } else if (*p_ < 0x20) {
        return false;
      } else {
        const Byte* start = p_;
        if (!utf8_sequence()) return false;
        if (out) out->append(start, p_);
      }
    }
  }

  // A well-formed UTF-8 sequence of two to four bytes.
  bool utf8_sequence() {
    const std::string_view rest(reinterpret_cast<const char*>(p_), static_cast<size_t>(end_ - p_));
    const size_t len = util::utf8_sequence_length(rest, 0);
    // Also keeps the cursor from standing still on a malformed byte.
    if (len < 2) return false;
    p_ += len;
    return true;
  }

  // Returns -1 for a non-hexadecimal digit or when fewer than four bytes remain.
  int hex4(const Byte* at) const {
    if (end_ - at < 4) return -1;
    int value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hex_digit(at[k]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  bool escape(std::string* out) {
    if (end_ - p_ < 2) return false;
    char simple = 0;
    switch (p_[1]) {
      case '"':
        simple = '"';
        break;
      case '\\':
        simple = '\\';
        break;
      case '/':
        simple = '/';
        break;
      case 'b':
        simple = '\b';
        break;
      case 'f':
        simple = '\f';
        break;
      case 'n':
        simple = '\n';
        break;
      case 'r':
        simple = '\r';
        break;
      case 't':
        simple = '\t';
        break;
      case 'u':
        return unicode_escape(out);
      default:
        return false;
    }
    if (out) *out += simple;
    p_ += 2;
    return true;
  }

  // \uXXXX, a surrogate pair as two of them; lone surrogates are errors.
  bool unicode_escape(std::string* out) {
    long cp = hex4(p_ + 2);
    // The low half of a pair may not come first; the high half is handled below.
    if (cp < 0 || in_range(cp, 0xDC00, 0xDFFF)) return false;
    p_ += 6;
    if (in_range(cp, 0xD800, 0xDBFF)) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      const long low = hex4(p_ + 2);
      if (!in_range(low, 0xDC00, 0xDFFF)) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      p_ += 6;
    }
    if (out) append_utf8(*out, static_cast<char32_t>(cp));
    return true;
  }
  static bool in_range(long v, long lo, long hi) { return v >= lo && v <= hi; }

  bool number() {
    const Byte* start = p_;
    if (*p_ == '-') ++p_;
    const Byte* digits = p_;
    // Any stray byte where a value should start also ends here, because `scalar` sends whatever it
    // does not recognize to this method.
    if (p_ == end_ || !is_digit(*p_)) return false;
    // Nothing may follow a leading zero as a further digit: "012" ends after the 0, and `run`
    // refuses the 1.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    bool plain_integer = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digit_run()) return false;
      plain_integer = false;
    }
    // Marks the end of the digits; without an exponent it equals the final cursor.
    const Byte* exponent = p_;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digit_run()) return false;
      plain_integer = false;
    }
    // An integer of up to 18 digits is far inside the range of a double, so the conversion is
    // skipped.
    if (plain_integer && p_ - digits <= 18) return true;
    return fits_double(start, digits, exponent);
  }

  bool digit_run() {
    if (p_ == end_ || !is_digit(*p_)) return false;
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return true;
  }

  // Converts only to test the range; the value is discarded. from_chars reports too large and too
  // small with the same error, so `is_overflow` tells them apart: 1e400 is refused, 1e-400
  // accepted.
  bool fits_double(const Byte* start, const Byte* digits, const Byte* exponent) const {
    const char* first = reinterpret_cast<const char*>(start);
    const char* last = reinterpret_cast<const char*>(p_);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc::result_out_of_range) return ec == std::errc() && ptr == last;
    const auto text = [](const Byte* a, const Byte* b) {
      return std::string_view(reinterpret_cast<const char*>(a), static_cast<size_t>(b - a));
    };
    const Byte* exp_digits = exponent == p_ ? p_ : exponent + 1;
    return !is_overflow(text(digits, exponent), text(exp_digits, p_));
  }

  // Must stay declared before `end_`, whose initializer reads it.
  const Byte* p_;
  const Byte* const end_;
  JsonEvents& ev_;
};

}  // namespace

bool read_json(std::string_view doc, JsonEvents& events) { return Reader(doc, events).run(); }

}  // namespace util
