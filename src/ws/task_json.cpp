// Task records as they cross the command interface.
#include "util/text.hpp"
#include "ws/task.hpp"

namespace ws {

namespace {

using util::Json;

util::Json valid_strings(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const std::string& s : list) out.push_back(util::to_valid_utf8(s));
  return out;
}

std::string key_error(std::string_view key, std::string_view want) {
  return "invalid task: \"" + std::string(key) + "\" " + std::string(want);
}

// Reads `json[key]` into `out` when the value has the wanted JSON type. A
// missing key is an error unless `optional`; an optional null counts as missing.
template <class T>
util::Status take(const Json& json, std::string_view key, bool optional, T& out) {
  const auto it = json.find(std::string(key));
  // A required key holding null passes this test and fails the type check below, so its error
  // names the wanted type rather than a missing key.
  if (it == json.end() || (optional && it->is_null())) {
    // `out` is left as it was, which is how the mode set before the call survives when the page
    // sends none.
    if (optional) return {};
    return util::fail(key_error(key, "is missing"));
  }
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return util::fail(key_error(key, "must be a string"));
    out = it->template get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return util::fail(key_error(key, "must be a boolean"));
    out = it->template get<bool>();
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    // Parsed JSON stores 30 as unsigned, but -5 as signed and 30.0 as floating point, so the last
    // two are refused.
    if (!it->is_number_unsigned())
      return util::fail(key_error(key, "must be a non-negative whole number"));
    out = it->template get<uint64_t>();
  } else {
    // A field of a new type stops compilation here instead of being read as a list of strings.
    static_assert(std::is_same_v<T, std::vector<std::string>>);
    if (!it->is_array()) return util::fail(key_error(key, "must be a list of strings"));
    // The entries replace whatever the list held; after a bad entry it is left partly filled, and
    // the caller drops the whole task.
    out.clear();
    for (const Json& entry : *it) {
      if (!entry.is_string()) return util::fail(key_error(key, "must be a list of strings"));
      out.push_back(entry.template get<std::string>());
    }
  }
  return {};
}

}  // namespace

util::Json to_json(const Task& task) {
  Json j = Json::object();
  j["id"] = util::to_valid_utf8(task.id);
  j["name"] = util::to_valid_utf8(task.name);
  j["schedule"] = util::to_valid_utf8(task.schedule);
  j["enabled"] = task.enabled;
  j["projects"] = valid_strings(task.projects);
  j["timeout_min"] = task.timeout_min;
  j["mode"] = util::to_valid_utf8(task.mode);
  j["body"] = util::to_valid_utf8(task.body);
  // The page can send this back through task_from_json, and save_task then checks it against the
  // file's current version.
  j["version"] = task.version;
  return j;
}

util::Result<Task> task_from_json(const util::Json& json) {
  if (!json.is_object()) return util::fail("invalid task: not an object");
  Task task;
  task.mode = default_mode();
  // The entries of a braced list are evaluated left to right, and all of them run even after one
  // fails.
  util::Status steps[] = {
      take(json, "id", true, task.id),
      take(json, "name", false, task.name),
      take(json, "schedule", false, task.schedule),
      take(json, "enabled", false, task.enabled),
      take(json, "projects", false, task.projects),
      take(json, "timeout_min", false, task.timeout_min),
      take(json, "mode", true, task.mode),
      take(json, "body", false, task.body),
      take(json, "version", true, task.version),
  };
  // The first failure in field order is the one reported: with both "name" and "body" missing, the
  // error names "name".
  for (const util::Status& s : steps)
    if (!s) return util::fail(s.error());
  return task;
}

}  // namespace ws
