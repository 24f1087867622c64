/*
 * Turns preferences into JSON and back through one table, where each row ties a key to a getter
 * and a checking setter. Writing out walks the rows and calls each getter, while both ways in hand
 * the incoming value to the row's setter. Reading a stored object ignores a setter's refusal and
 * moves on; changing settings stops at the first one.
 */
#include "app/preferences.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace app {

namespace {

using util::Json;

// A setter must finish its checks before it writes, because read_preferences ignores a false
// result and keeps using the same object.
struct Key {
  const char* name;
  std::function<Json(const Preferences&)> get;
  // Stores the value when it is valid for this key; false leaves `p` as it was.
  std::function<bool(Preferences&, const Json&)> set;
};

// A money amount in US dollars: null for none, else a positive number of
// sensible size.
bool set_money(std::optional<double>& field, const Json& v) {
  // Null is a valid value that clears the budget, so it succeeds rather than counting as a wrong
  // type.
  if (v.is_null()) {
    field.reset();
    return true;
  }
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  // NaN would pass both comparisons, so the finite check is what refuses it. 0 is refused and
  // 1000000 is still accepted.
  if (!std::isfinite(d) || d <= 0 || d > 1e6) return false;
  field = d;
  return true;
}

Json money(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// Commands are run by the shell: text without NUL, of a size a person types.
bool set_command(std::string& field, const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  // The limit counts bytes, not characters. NUL is itself valid UTF-8, hence the separate search;
  // an empty string passes and turns the command off.
  if (s.size() > 4096 || !util::is_valid_utf8(s) || s.find('\0') != std::string::npos) {
    return false;
  }
  field = s;
  return true;
}

const std::vector<Key>& keys() {
  static const std::vector<Key> table = {
      {"daily_budget_usd", [](const Preferences& p) { return money(p.daily_budget_usd); },
       [](Preferences& p, const Json& v) { return set_money(p.daily_budget_usd, v); }},
      {"run_budget_usd", [](const Preferences& p) { return money(p.run_budget_usd); },
       [](Preferences& p, const Json& v) { return set_money(p.run_budget_usd, v); }},
      {"stall_min", [](const Preferences& p) { return Json(p.stall_min); },
       [](Preferences& p, const Json& v) {
         // 15 passes, but 15.0 is stored as a float and is refused.
         if (!v.is_number_integer()) return false;
         const auto n = v.get<int64_t>();
         // An unsigned value too large for int64_t turns negative in the conversion, so the lower
         // bound catches it: 18446744073709551615 arrives as -1.
         if (n < 1 || n > 1440) return false;
         p.stall_min = static_cast<int>(n);
         return true;
       }},
      {"notify_cmd", [](const Preferences& p) { return Json(p.notify_cmd); },
       [](Preferences& p, const Json& v) { return set_command(p.notify_cmd, v); }},
      {"browser_notify", [](const Preferences& p) { return Json(p.browser_notify); },
       [](Preferences& p, const Json& v) {
         if (!v.is_boolean()) return false;
         p.browser_notify = v.get<bool>();
         return true;
       }},
      {"secret_store", [](const Preferences& p) { return Json(p.secret_store); },
       [](Preferences& p, const Json& v) {
         if (!v.is_string()) return false;
         const auto& s = v.get_ref<const std::string&>();
         if (s != "keyring" && s != "file") return false;
         p.secret_store = s;
         return true;
       }},
  };
  return table;
}

}  // namespace

Json preferences_json(const Preferences& prefs) {
  Json out = Json::object();
  for (const Key& k : keys()) out[k.name] = k.get(prefs);
  return out;
}

Preferences read_preferences(const Json& object) {
  Preferences p;
  if (!object.is_object()) return p;
  for (const Key& k : keys()) {
    if (const auto it = object.find(k.name); it != object.end()) (void)k.set(p, *it);
  }
  return p;
}

// Works on its own copy: with {"stall_min": 30, "x": 1} the 30 may already be stored when "x"
// fails, but that copy is dropped and the caller's preferences stay as they were.
util::Result<Preferences> change_preferences(Preferences base, const Json& changes) {
  if (!changes.is_object()) return util::fail(i18n::trf("设置项无效：{key}", {{"key", "changes"}}));
  for (const auto& [name, value] : changes.items()) {
    const auto& table = keys();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const Key& k) { return name == k.name; });
    if (it == table.end() || !it->set(base, value)) {
      // The name comes from outside: shown valid and short.
      const std::string shown = util::to_valid_utf8(name.substr(0, 64));
      return util::fail(i18n::trf("设置项无效：{key}", {{"key", shown}}));
    }
  }
  return base;
}

}  // namespace app
