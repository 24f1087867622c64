/*
 * Turns system-clock instants into local-time text, reads RFC 3339 text back into instants, and
 * gives an instant as Unix milliseconds or seconds. Formatting first splits the instant into whole
 * seconds and a fraction, then asks the C library for the local calendar fields. Parsing does its
 * own calendar arithmetic from the offset in the text, so its result does not depend on the local
 * time zone.
 */
#include "util/clock.hpp"

#include <cstdio>
#include <ctime>

namespace util {

namespace {

std::tm local_tm(std::time_t secs) {
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

// Splits an instant into whole seconds (floor) and nanoseconds in [0, 1e9).
void split(Instant t, std::time_t& secs, long& nanos) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  long long s = ns / 1000000000;
  long long r = ns % 1000000000;
  // Division truncates toward zero, so -1 ns gives s = 0 and r = -1; the borrow turns that into
  // second -1 plus 999999999 ns.
  if (r < 0) r += 1000000000, --s;
  secs = static_cast<std::time_t>(s);
  nanos = static_cast<long>(r);
}

// Reads exactly `n` decimal digits, with no sign or space. It checks the bounds itself; on failure
// `out` may hold a partial value.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // Years are counted from March so that the leap day comes last: 1970-01-01 becomes day 306 of
  // year 1969, and the final sum is 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

std::string format_local(Instant t, const char* pattern) {
  std::time_t secs;
  long nanos;
  split(t, secs, nanos);
  const std::tm tm = local_tm(secs);
  char buf[128];
  // strftime returns 0 when the text does not fit, which gives an empty string.
  const size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

std::string rfc3339_local(Instant t) {
  std::time_t secs;
  long nanos;
  split(t, secs, nanos);
  const std::tm tm = local_tm(secs);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  // Takes the shortest width that loses nothing: 120000000 ns gives ".120", 1500000 ns gives
  // ".001500".
  if (nanos != 0) {
    char frac[32];
    if (nanos % 1000000 == 0)
      std::snprintf(frac, sizeof frac, ".%03ld", nanos / 1000000);
    else if (nanos % 1000 == 0)
      std::snprintf(frac, sizeof frac, ".%06ld", nanos / 1000);
    else
      std::snprintf(frac, sizeof frac, ".%09ld", nanos);
    out += frac;
  }
  long off = tm.tm_gmtoff;
  const char sign = off < 0 ? '-' : '+';
  // With the sign taken out, an offset of -12600 s divides into 3 and 30 and prints as "-03:30".
  if (off < 0) off = -off;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return out + zone;
}

std::optional<Instant> parse_rfc3339(std::string_view s) {
  int y, mo, d, h, mi, se;
  // The length test must stay ahead of the direct indexing, which reaches s[16]; `digits` needs no
  // such guard.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
      !digits(s, 17, 2, se))
    return std::nullopt;
  static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is tested first because it indexes the table, whose February allows 29 days until
  // the leap test.
  if (mo < 1 || mo > 12 || d < 1 || d > month_days[mo - 1] || (mo == 2 && d == 29 && !leap) ||
      h > 23 || mi > 59 || se > 60)
    return std::nullopt;
  size_t pos = 19;
  long long nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t n = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the ninth are read but dropped, so they cannot overflow `nanos`.
      if (n < 9) nanos = nanos * 10 + (s[pos] - '0');
      ++n, ++pos;
    }
    if (n == 0) return std::nullopt;
    // ".5" has one digit, so eight more factors of ten make it 500000000 ns.
    for (size_t i = n; i < 9; ++i) nanos *= 10;
  }
  if (pos >= s.size()) return std::nullopt;
  long offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    // The offset is later subtracted to reach UTC: 10:00+08:00 is 02:00 UTC.
    offset = (oh * 3600L + om * 60L) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  if (se == 60) se = 59;  // a leap second counts as the last second of its minute
  const long long secs = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400LL +
                         h * 3600LL + mi * 60LL + se - offset;
  // The clock counts nanoseconds in 64 bits (years 1678 to 2261); a time outside
  // that range would overflow the conversion.
  constexpr long long limit =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 1;
  // The second held back in `limit` leaves room for the fraction added next.
  if (secs > limit || secs < -limit) return std::nullopt;
  return Instant(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(secs) +
                                                            std::chrono::nanoseconds(nanos)));
}

uint64_t unix_millis(Instant t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// Truncates toward zero, unlike `split`: 1.5 s before the epoch gives -1.
int64_t unix_seconds(Instant t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace util
