#pragma once
// The sheets a discussion turn is working on. A decision must wait for the
// turn: the agent may still write the sheet back into the pending folder, and
// a sheet decided meanwhile would then come back to be decided a second time.
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace discuss {

/// Marks one sheet as under discussion for its lifetime (made by `begin_turn`).
class TurnMark {
 public:
  ~TurnMark();
  TurnMark(const TurnMark&) = delete;
  TurnMark& operator=(const TurnMark&) = delete;

 private:
  friend std::unique_ptr<TurnMark> begin_turn(const std::filesystem::path& sheet);
  explicit TurnMark(std::filesystem::path sheet);
  std::filesystem::path sheet_;
};

/// Marks `sheet` as under discussion, unless it is gone from its folder (then
/// null). Waits while a `NoNewTurns` is held, so a sheet being decided is
/// either decided before the turn begins (and found gone) or not at all.
std::unique_ptr<TurnMark> begin_turn(const std::filesystem::path& sheet);

/// Holds back every new turn while it lives; meanwhile tells which sheets
/// are under discussion. Deciding holds one from its check to its end.
class NoNewTurns {
 public:
  NoNewTurns();
  bool discussing(const std::filesystem::path& sheet) const;
  /// The sheets under discussion, as `lexically_normal` paths.
  std::vector<std::filesystem::path> discussed() const;

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace discuss
