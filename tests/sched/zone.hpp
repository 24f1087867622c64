#pragma once
// Schedule tests run in a chosen time zone and give back the process's own after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/clock.hpp"

namespace schedtest {

class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  static void use_zone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

/// An instant written in RFC 3339 with its offset; malformed text fails the test.
inline util::Instant instant(std::string_view rfc3339) {
  const auto t = util::parse_rfc3339(rfc3339);
  if (!t) throw std::invalid_argument(std::string(rfc3339));
  return *t;
}

inline std::optional<util::Instant> maybe_instant(const char* rfc3339) {
  if (!rfc3339) return std::nullopt;
  return instant(rfc3339);
}

inline std::string show(util::Instant t) { return util::rfc3339_local(t); }

}  // namespace schedtest
