#pragma once
// Cuts a byte stream into lines as it arrives.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace run {

/// Collects bytes and hands out each complete line without its line feed (and
/// without one carriage return before it). A line longer than `max_line` bytes
/// is handed out in pieces of `max_line` bytes, so that output without line
/// feeds cannot grow memory without bound; no byte is dropped.
class LineSplitter {
 public:
  using Sink = std::function<void(std::string_view)>;

  explicit LineSplitter(size_t max_line = DEFAULT_MAX_LINE) : max_line_(max_line) {}

  /// Adds bytes and hands every line they complete to `sink`, in order.
  void feed(std::string_view bytes, const Sink& sink);
  /// Hands out what is left after the last line feed, if anything.
  void finish(const Sink& sink);

  /// 64 MiB: far above any real agent output line (several MB at most).
  static constexpr size_t DEFAULT_MAX_LINE = size_t{64} << 20;

 private:
  size_t max_line_;
  std::string pending_;
};

}  // namespace run
