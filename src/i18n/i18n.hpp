#pragma once
// Messages are written in Chinese where they are produced and translated at
// that moment by exact lookup. The current language and the user's preference
// are process-wide; before `set` is called the language is "zh".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace i18n {

/// "zh", "en" or "ja" become both language and preference; anything else
/// clears the preference and follows the system locale.
void set(std::string_view code);

/// The current language code.
std::string lang();

/// The stored preference: a code, or empty for "follow the system".
std::string pref();

/// The Chinese text in the current language; unknown texts stay Chinese.
std::string tr(std::string_view zh);

using Vars = std::vector<std::pair<std::string, std::string>>;

/// `tr`, then every "{name}" replaced by its value, pair by pair in order.
std::string trf(std::string_view zh, const Vars& vars);

/// The current language's name in Chinese, for telling the agent how to reply.
std::string ai_reply_lang();

/// The language chosen by the system locale: "zh", "ja" or "en".
std::string system_lang();

}  // namespace i18n
