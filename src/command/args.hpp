#pragma once
// Decoding a command's JSON argument object into typed values. A refused
// argument throws `BadArgs` with the shell's error text, which names the
// command and the key; the dispatcher turns it into a `bad_request` answer
// before any of the command's work starts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace app::command {

/// The shell's own error text for a call it refuses.
struct BadArgs {
  std::string text;
};

/// The name as it may appear inside an error text: control characters escaped,
/// invalid UTF-8 replaced, long names cut.
std::string shown_name(std::string_view name);

/// "command NAME not found".
std::string unknown_command(std::string_view name);

/// The arguments of one call. Required keys must be present and not null;
/// optional keys may be missing or null. Unknown keys are ignored.
class Args {
 public:
  /// `object` must outlive the Args.
  Args(std::string_view command, const util::Json& object) : command_(command), object_(object) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  /// A non-negative whole number: -1, 2.5 and 2.0 are refused.
  uint64_t count(std::string_view key) const;
  std::optional<uint64_t> optional_count(std::string_view key) const;
  std::vector<std::string> texts(std::string_view key) const;
  /// A required value of any type, for records the command decodes itself.
  const util::Json& value(std::string_view key) const;

  /// Throws the error for `key` holding the wrong thing (`why`, e.g. "expected a string").
  [[noreturn]] void invalid(std::string_view key, std::string_view why) const;

 private:
  const util::Json* find(std::string_view key) const;  // null when missing or null

  std::string_view command_;
  const util::Json& object_;
};

}  // namespace app::command
