#include "discuss/turns.hpp"

#include <map>

#include "util/files.hpp"

namespace discuss {

namespace fs = std::filesystem;

namespace {

// Sheet path -> running turns on it (two tabs may discuss one sheet at once).
std::mutex turns_mutex;
std::map<fs::path, int> turns;

fs::path key(const fs::path& sheet) { return sheet.lexically_normal(); }

}  // namespace

// Called with the lock held.
TurnMark::TurnMark(fs::path sheet) : sheet_(key(sheet)) { ++turns[sheet_]; }

TurnMark::~TurnMark() {
  const std::lock_guard lock(turns_mutex);
  if (--turns[sheet_] == 0) turns.erase(sheet_);
}

std::unique_ptr<TurnMark> begin_turn(const fs::path& sheet) {
  const std::lock_guard lock(turns_mutex);
  if (!util::entry_exists(sheet)) return nullptr;
  return std::unique_ptr<TurnMark>(new TurnMark(sheet));
}

NoNewTurns::NoNewTurns() : lock_(turns_mutex) {}

bool NoNewTurns::discussing(const fs::path& sheet) const { return turns.contains(key(sheet)); }

std::vector<fs::path> NoNewTurns::discussed() const {
  std::vector<fs::path> out;
  for (const auto& [sheet, count] : turns) out.push_back(sheet);
  return out;
}

}  // namespace discuss
