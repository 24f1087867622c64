// Reading and writing one history line. Loading the history parses up to 1000
// lines at start-up and on every workspace switch, so the lines this program
// writes take a direct path; anything unusual goes to the general JSON reader,
// which has the final word.
#include <cstdint>

#include "run/history.hpp"
#include "util/text.hpp"

namespace run {

namespace {

enum class Field { id, task_id, task, start, end, status, summary, log, other };

Field field_of(std::string_view key) {
  static constexpr std::pair<std::string_view, Field> fields[] = {
      {"id", Field::id},           {"task_id", Field::task_id}, {"task", Field::task},
      {"start", Field::start},     {"end", Field::end},         {"status", Field::status},
      {"summary", Field::summary}, {"log", Field::log}};
  for (const auto& [name, field] : fields)
    if (key == name) return field;
  return Field::other;
}

// Reads a flat JSON object whose values are texts, unsigned integers or null,
// as history lines are written. Every method returns false to decline: on
// anything it does not handle (escapes \u, nested values, other numbers, odd
// spacing before the object) as well as on malformed input.
class FastLineReader {
 public:
  explicit FastLineReader(std::string_view s) : s_(s) {}

  std::optional<Run> read() {
    Run run;
    unsigned seen = 0;
    skip_space();
    if (!eat('{')) return std::nullopt;
    skip_space();
    if (eat('}')) return std::nullopt;
    while (true) {
      std::string key;
      skip_space();
      if (!text(key)) return std::nullopt;
      skip_space();
      if (!eat(':')) return std::nullopt;
      skip_space();
      const Field field = field_of(key);
      const unsigned bit = 1u << static_cast<unsigned>(field);
      if (field != Field::other && (seen & bit) != 0) return std::nullopt;  // duplicate
      seen |= bit;
      if (!value(field, run)) return std::nullopt;
      skip_space();
      if (eat('}')) break;
      if (!eat(',')) return std::nullopt;
    }
    skip_space();
    constexpr unsigned required =
        (1u << static_cast<unsigned>(Field::id)) | (1u << static_cast<unsigned>(Field::task)) |
        (1u << static_cast<unsigned>(Field::start)) | (1u << static_cast<unsigned>(Field::status)) |
        (1u << static_cast<unsigned>(Field::summary)) | (1u << static_cast<unsigned>(Field::log));
    if (p_ != s_.size() || (seen & required) != required) return std::nullopt;
    return run;
  }

 private:
  bool value(Field field, Run& run) {
    if (peek() == '"') {
      std::string v;
      if (!text(v)) return false;
      switch (field) {
        case Field::id:
          return false;
        case Field::task_id:
          run.task_id = std::move(v);
          break;
        case Field::task:
          run.task = std::move(v);
          break;
        case Field::start:
          run.start = std::move(v);
          break;
        case Field::end:
          run.end = std::move(v);
          break;
        case Field::status:
          run.status = std::move(v);
          break;
        case Field::summary:
          run.summary = std::move(v);
          break;
        case Field::log:
          run.log = std::move(v);
          break;
        case Field::other:
          break;
      }
      return true;
    }
    if (s_.substr(p_, 4) == "null") {
      p_ += 4;
      return field == Field::end || field == Field::other;
    }
    uint64_t number = 0;
    if (!unsigned_number(number)) return false;
    if (field == Field::id) run.id = number;
    return field == Field::id || field == Field::other;
  }

  // A quoted text with the escapes the writer produces; validates UTF-8.
  bool text(std::string& out) {
    if (!eat('"')) return false;
    while (true) {
      size_t plain = p_;
      while (plain < s_.size()) {
        const auto b = static_cast<unsigned char>(s_[plain]);
        if (b == '"' || b == '\\' || b < 0x20) break;
        const size_t len = util::utf8_sequence_length(s_, plain);
        if (len == 0) return false;
        plain += len;
      }
      out.append(s_, p_, plain - p_);
      p_ = plain;
      if (p_ == s_.size()) return false;  // no closing quote
      const char c = s_[p_++];
      if (c == '"') return true;
      if (c != '\\' || p_ == s_.size()) return false;  // raw control character
      switch (s_[p_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        default:
          return false;  // \u and invalid escapes
      }
    }
  }

  // Digits without a sign, fraction, exponent or leading zero, within 64 bits.
  bool unsigned_number(uint64_t& out) {
    const size_t begin = p_;
    out = 0;
    while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
      const auto digit = static_cast<uint64_t>(s_[p_] - '0');
      if (out > (UINT64_MAX - digit) / 10) return false;
      out = out * 10 + digit;
      ++p_;
    }
    if (p_ == begin || (s_[begin] == '0' && p_ - begin > 1)) return false;
    return p_ == s_.size() || (s_[p_] != '.' && s_[p_] != 'e' && s_[p_] != 'E');
  }

  void skip_space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r'))
      ++p_;
  }
  char peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++p_;
    return true;
  }

  std::string_view s_;
  size_t p_ = 0;
};

const std::string* text_member(const util::Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// The general path: any JSON the library accepts.
std::optional<Run> parse_with_json_reader(std::string_view line) {
  // The parser rejects invalid UTF-8 inside strings, so such lines count as damaged.
  const util::Json j = util::Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  const auto id = j.find("id");
  if (id == j.end() || !id->is_number_unsigned()) return std::nullopt;
  const std::string* task = text_member(j, "task");
  const std::string* start = text_member(j, "start");
  const std::string* status = text_member(j, "status");
  const std::string* summary = text_member(j, "summary");
  const std::string* log = text_member(j, "log");
  if (!task || !start || !status || !summary || !log) return std::nullopt;

  Run run;
  run.id = id->get<uint64_t>();
  if (const auto tid = j.find("task_id"); tid != j.end()) {
    if (!tid->is_string()) return std::nullopt;
    run.task_id = tid->get<std::string>();
  }
  if (const auto end = j.find("end"); end != j.end() && !end->is_null()) {
    if (!end->is_string()) return std::nullopt;
    run.end = end->get<std::string>();
  }
  run.task = *task;
  run.start = *start;
  run.status = *status;
  run.summary = *summary;
  run.log = *log;
  return run;
}

}  // namespace

std::string history_line(const Run& run) { return compact_json(to_json(run)) + '\n'; }

std::optional<Run> parse_history_line(std::string_view line) {
  if (auto run = FastLineReader(line).read()) return run;
  return parse_with_json_reader(line);
}

}  // namespace run
