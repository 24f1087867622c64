#pragma once
#include <string>
#include <vector>

namespace i18n {

struct Entry {
  const char* zh;
  const char* en;
  const char* ja;
};

/// The back-end catalogue in table order; lookups take the first exact match.
const std::vector<Entry>& catalogue();

/// Index of the sample project's body and name in the catalogue.
inline constexpr size_t SAMPLE_BODY = 51;
inline constexpr size_t SAMPLE_NAME = 52;

}  // namespace i18n
