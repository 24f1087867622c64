/*
 * Keeps the process-wide language and preference and translates Chinese messages at the moment
 * they are produced. `set` resolves a code, asking the system locale when it is not a known one,
 * and stores both values; `tr` works on a copy of the language and scans the catalogue, and `trf`
 * fills the placeholders in its result. Each of the two strings has its own lock, and no function
 * here holds both at once.
 */
#include "i18n/i18n.hpp"

#include <cctype>
#include <mutex>
#include <shared_mutex>

#include "i18n/catalogue.hpp"
#include "platform/platform.hpp"
#include "util/text.hpp"

namespace i18n {

namespace {

std::shared_mutex lang_lock;
std::string LANG = "zh";
std::shared_mutex pref_lock;
std::string PREF;

bool is_code(std::string_view c) { return c == "zh" || c == "en" || c == "ja"; }

}  // namespace

std::string system_lang() {
  const auto locale = platform::preferred_locale();
  // A value under two characters cannot hold a language code. Longer ones are matched by prefix:
  // "zh_CN.UTF-8" gives "zh", "fr_FR" gives "en".
  if (!locale || locale->size() < 2) return "en";
  std::string lower = *locale;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower.rfind("zh", 0) == 0) return "zh";
  if (lower.rfind("ja", 0) == 0) return "ja";
  return "en";
}

void set(std::string_view code) {
  const bool known = is_code(code);
  // Resolved before any lock is taken, so readers never wait for the locale lookup. With a
  // Japanese locale, `set("fr")` stores "ja" as the language and an empty preference.
  const std::string language = known ? std::string(code) : system_lang();
  {
    std::unique_lock lock(lang_lock);
    LANG = language;
  }
  std::unique_lock lock(pref_lock);
  PREF = known ? std::string(code) : std::string();
}

std::string lang() {
  std::shared_lock lock(lang_lock);
  return LANG;
}

std::string pref() {
  std::shared_lock lock(pref_lock);
  return PREF;
}

std::string tr(std::string_view zh) {
  const std::string language = lang();
  if (language == "zh") return std::string(zh);
  for (const Entry& e : catalogue())
    if (zh == e.zh) return language == "ja" ? e.ja : e.en;
  return std::string(zh);
}

std::string trf(std::string_view zh, const Vars& vars) {
  std::string text = tr(zh);
  // Later pairs also see text inserted by earlier ones: if e is "{n}" and n, listed after it, is
  // "5", the result shows 5.
  for (const auto& [name, value] : vars) text = util::replace_all(text, "{" + name + "}", value);
  return text;
}

std::string ai_reply_lang() {
  const std::string language = lang();
  if (language == "zh") return "中文";
  if (language == "ja") return "日文（日本語）";
  return "英文（English）";
}

}  // namespace i18n
