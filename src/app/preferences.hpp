#pragma once
// The person's choices beyond the workspace, language and switches: budgets,
// the stall watchdog, how notifications reach them and where secrets live.
// One table lists every key, its default and what a valid value is; the
// settings file, `get_settings` and `set_settings` all go through it.
#include <optional>
#include <string>

#include "util/json.hpp"
#include "util/result.hpp"

namespace app {

struct Preferences {
  std::optional<double> daily_budget_usd;  // none: no daily budget
  std::optional<double> run_budget_usd;    // none: no cap on one run
  int stall_min = 15;                      // minutes without progress before a run is stalled
  std::string notify_cmd;                  // a shell command per notification; empty: none
  bool browser_notify = true;              // web mode: show notifications in the browser
  std::string secret_store = "keyring";    // "keyring", or "file" when the person chose it

  bool operator==(const Preferences&) const = default;
};

/// Every key with its value, in table order; budgets that are not set are null.
util::Json preferences_json(const Preferences& prefs);

/// The keys found in a settings file's object. A key that is missing or holds
/// an invalid value keeps its default, so one bad value never costs the rest.
Preferences read_preferences(const util::Json& object);

/// `base` with `changes` (an object of keys to new values) applied. Any unknown
/// key or invalid value refuses the whole change with a message naming it.
util::Result<Preferences> change_preferences(Preferences base, const util::Json& changes);

}  // namespace app
