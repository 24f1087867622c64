/*
 * Locates, reads and writes the settings file. Loading goes from the path through a size-limited
 * read to the parser, and saving goes from the text builder to an atomic write. Both work out the
 * path afresh on each call and do nothing with a file when it is empty.
 */
#include "app/settings.hpp"

#include <cstdlib>

#include "i18n/i18n.hpp"
#include "platform/platform.hpp"
#include "util/files.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace app {

namespace fs = std::filesystem;

fs::path settings_path() {
  const char* env = std::getenv("WORKHAND_SETTINGS");
  if (env != nullptr && *env != '\0' && util::is_valid_utf8(env)) return fs::path(env);
  const auto data = platform::app_data_dir();
  return data ? *data / "workhand" / "settings.json" : fs::path();
}

Settings parse_settings(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // falls into the defaults below.
  const util::Json j = util::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return {};
  Settings s;
  if (const auto it = j.find("root"); it != j.end()) {
    if (it->is_string()) {
      s.root = it->get<std::string>();
    } else if (!it->is_null()) {
      // Returning a fresh object also drops whatever was already read into `s`.
      return {};
    }
  }
  // The pointers lead into `s`, so one loop body checks and fills both switches.
  for (auto [key, flag] : {std::pair{"paused", &s.paused}, std::pair{"accept", &s.accept}}) {
    const auto it = j.find(key);
    if (it == j.end()) continue;
    if (!it->is_boolean()) return {};
    *flag = it->get<bool>();
  }
  if (const auto it = j.find("lang"); it != j.end()) {
    if (!it->is_string()) return {};
    s.lang = it->get<std::string>();
  }
  s.prefs = read_preferences(j);
  return s;
}

std::string settings_text(const Settings& settings) {
  util::Json j = util::Json::object();
  j["root"] = settings.root.value_or("");
  j["paused"] = settings.paused;
  j["accept"] = settings.accept;
  j["lang"] = settings.lang;
  j.update(preferences_json(settings.prefs));
  // The default handler throws on invalid UTF-8; this one writes U+FFFD instead, so saving goes
  // on.
  return j.dump(2, ' ', false, util::Json::error_handler_t::replace);
}

util::Status check_data_folder() {
  if (!platform::app_data_dir()) {
    return util::fail(i18n::tr(platform::NO_DATA_DIR));
  }
  return {};
}

Settings load_settings() {
  // A real settings file is a few lines; anything past this is not one and is
  // not worth reading into memory.
  constexpr size_t max_size = 1 << 20;
  const fs::path path = settings_path();
  if (path.empty()) return {};
  // Asking for one byte past the limit tells a full-size file from a larger one: 1048576 bytes are
  // parsed, 1048577 are refused.
  const auto text = util::read_file_prefix(path, max_size + 1);
  if (!text || text->size() > max_size) return {};
  return parse_settings(*text);
}

void write_settings(const Settings& settings) {
  const fs::path path = settings_path();
  if (path.empty()) return;
  // A bare file name has no parent, so there is no folder to create.
  if (path.has_parent_path()) (void)util::make_dirs(path.parent_path());
  (void)util::write_file_atomic(path, settings_text(settings));
}

}  // namespace app
