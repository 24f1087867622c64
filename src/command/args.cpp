/*
 * Reads typed values out of a command's arguments and words the errors for bad ones. The typed
 * getters fetch through `value`, which refuses an absent key, and then check the type; the
 * optional ones ask `find` first and delegate only when something is there. Failures leave as a
 * thrown BadArgs.
 */
#include "command/args.hpp"

#include <cstdio>

#include "util/text.hpp"

namespace app::command {

namespace {
constexpr size_t MAX_SHOWN_BYTES = 80;
}

std::string shown_name(std::string_view name) {
  std::string out;
  // The limit is tested before each append, so an escape of four bytes added at 79 can bring the
  // text to 83.
  for (size_t i = 0; i < name.size() && out.size() < MAX_SHOWN_BYTES; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  // A cut in the middle of a character becomes U+FFFD here.
  std::string valid = util::to_valid_utf8(out);
  if (out.size() < name.size()) valid += "…";
  return valid;
}

std::string unknown_command(std::string_view name) {
  return "command " + shown_name(name) + " not found";
}

const util::Json* Args::find(std::string_view key) const {
  const auto it = object_.find(std::string(key));
  // An explicit null counts as absent: optional getters return nothing for it, and required ones
  // report a missing key.
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

// Always throws, so callers go on without a return after it.
void Args::invalid(std::string_view key, std::string_view why) const {
  throw BadArgs{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                "`: " + std::string(why)};
}

const util::Json& Args::value(std::string_view key) const {
  const util::Json* v = find(key);
  if (v == nullptr)
    throw BadArgs{"command " + std::string(command_) + " missing required key " + std::string(key)};
  return *v;
}

std::string Args::text(std::string_view key) const {
  const util::Json& v = value(key);
  if (!v.is_string()) invalid(key, "expected a string");
  return v.get<std::string>();
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
  // Only absence gives nullopt; a present value of the wrong type still throws in `text`.
  if (find(key) == nullptr) return std::nullopt;
  return text(key);
}

bool Args::boolean(std::string_view key) const {
  const util::Json& v = value(key);
  if (!v.is_boolean()) invalid(key, "expected a boolean");
  return v.get<bool>();
}

std::optional<bool> Args::optional_boolean(std::string_view key) const {
  if (find(key) == nullptr) return std::nullopt;
  return boolean(key);
}

uint64_t Args::count(std::string_view key) const {
  const util::Json& v = value(key);
  // The parser keeps non-negative integers as unsigned; -1 is a signed integer
  // and 2.5 or 2.0 a float.
  if (!v.is_number_unsigned()) invalid(key, "expected a non-negative whole number");
  return v.get<uint64_t>();
}

std::optional<uint64_t> Args::optional_count(std::string_view key) const {
  if (find(key) == nullptr) return std::nullopt;
  return count(key);
}

std::vector<std::string> Args::texts(std::string_view key) const {
  const util::Json& v = value(key);
  if (!v.is_array()) invalid(key, "expected a list of strings");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const util::Json& entry : v) {
    // One wrong entry refuses the whole list, while an empty list is accepted.
    if (!entry.is_string()) invalid(key, "expected a list of strings");
    out.push_back(entry.get<std::string>());
  }
  return out;
}

}  // namespace app::command
