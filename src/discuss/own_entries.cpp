#include "discuss/own_entries.hpp"

#include "util/files.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace discuss {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PERSON = "**我**";
constexpr std::string_view AI_HEAD = "**AI**";

// The line without leading blanks, when it reads as an entry header of `who`:
// "**who**", blanks, then an opening parenthesis (full- or half-width).
bool header_of(std::string_view line, std::string_view who) {
  line = util::trim_start(line);
  if (!line.starts_with(who)) return false;
  line = util::trim_start(line.substr(who.size()));
  return line.starts_with("（") || line.starts_with("(");
}

bool any_header(std::string_view line) {
  return header_of(line, PERSON) || header_of(line, AI_HEAD);
}

// The line starting at `pos`, without its line feed.
std::string_view line_at(std::string_view text, size_t pos) {
  const size_t end = text.find('\n', pos);
  return text.substr(pos, end == std::string_view::npos ? end : end - pos);
}

// True when `entry` stands whole at `pos`: the text ends after it (blanks aside),
// or a blank line and the next entry's header follow.
bool entry_at(std::string_view text, size_t pos, std::string_view entry) {
  if (text.substr(pos, entry.size()) != entry) return false;
  const std::string_view rest = text.substr(pos + entry.size());
  if (util::trim(rest).empty()) return true;
  return rest.starts_with("\n\n") && any_header(line_at(rest, 2));
}

}  // namespace

fs::path own_entries_file(const fs::path& root, const fs::path& rel) {
  return root / ".workhand" / "discussion" / (rel.string() + ".json");
}

std::vector<std::string> read_own_entries(const fs::path& file) {
  auto text = util::read_file(file);
  if (!text) return {};
  const util::Json list = util::Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const util::Json& entry : list)
    if (entry.is_string()) out.push_back(entry.get<std::string>());
  return out;
}

util::Status add_own_entry(const fs::path& file, const std::string& entry) {
  util::Json list = util::Json::array();
  for (std::string& e : read_own_entries(file)) list.push_back(std::move(e));
  list.push_back(entry);
  if (auto made = util::make_dirs(file.parent_path()); !made) return made;
  return util::write_file_atomic(file,
                                 list.dump(-1, ' ', false, util::Json::error_handler_t::replace));
}

std::string neutralised(std::string_view text, const std::vector<std::string>& own) {
  std::vector<bool> used(own.size(), false);
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view line = line_at(text, pos);
    size_t next = pos + line.size() + 1;  // past the line feed
    if (header_of(line, PERSON)) {
      size_t found = own.size();
      for (size_t i = 0; i < own.size() && found == own.size(); ++i)
        if (!used[i] && entry_at(text, pos, own[i])) found = i;
      if (found < own.size()) {
        used[found] = true;
        next = pos + own[found].size();  // the entry's own lines stay as they are
        out.append(text.substr(pos, own[found].size()));
        pos = next;
        continue;
      }
      const size_t star = line.find(PERSON);
      out.append(line.substr(0, star));
      out.append("\\*\\*我\\*\\*");
      out.append(line.substr(star + PERSON.size()));
    } else {
      out.append(line);
    }
    if (pos + line.size() < text.size()) out.push_back('\n');
    pos = next;
  }
  return out;
}

}  // namespace discuss
