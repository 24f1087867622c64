// Reading and writing one history line. Loading the history parses up to 1000
// lines at start-up and on every workspace switch; the lines are read with the
// validating event reader, which builds no document and decodes only the
// members a run keeps.
#include <array>
#include <charconv>
#include <cstdint>

#include "history/history.hpp"
#include "util/json_events.hpp"

namespace run {

namespace {

enum class Field : uint8_t {
  id,
  task_id,
  task,
  start,
  end,
  status,
  summary,
  summary_key,
  summary_vars,
  log,
  cost_usd,
  tokens,
  turns,
  session,
  api_error,
  estimate,
  other
};

// What a member of the object last held (a later duplicate replaces an
// earlier one, as in the JSON library's reading).
enum class Held : uint8_t { missing, text, null, id_number, other };

Field field_of(std::string_view key) {
  static constexpr std::pair<std::string_view, Field> fields[] = {
      {"id", Field::id},           {"task_id", Field::task_id}, {"task", Field::task},
      {"start", Field::start},     {"end", Field::end},         {"status", Field::status},
      {"summary", Field::summary}, {"log", Field::log},         {"cost_usd", Field::cost_usd},
      {"tokens", Field::tokens},   {"turns", Field::turns},     {"session", Field::session},
      {"api_error", Field::api_error}, {"estimate", Field::estimate},
      {"summary_key", Field::summary_key}, {"summary_vars", Field::summary_vars}};
  for (const auto& [name, field] : fields)
    if (key == name) return field;
  return Field::other;
}

// A number's digits as a double or a whole number; none when it is not one.
std::optional<double> number_value(std::string_view digits) {
  double d = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return d;
}
std::optional<int64_t> whole_value(std::string_view digits) {
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// Collects the members of a flat history object: depth 1 is the object's own
// members; anything nested only marks the member it belongs to, except the
// token counts and the summary's values, one level down. The accounting members are optional: a value
// of the wrong kind leaves the run without it, never costs the line.
class RunEvents final : public util::JsonEvents {
 public:
  void start_object() override {
    if (depth_ == 1 && field_ == Field::tokens) {
      in_tokens_ = true;
      run_.tokens = Tokens{};
    }
    if (depth_ == 1 && field_ == Field::summary_vars) {
      in_vars_ = true;
      run_.summary_source.vars.clear();
    }
    open();
  }
  void end_object() override {
    if (--depth_ == 1) in_tokens_ = in_vars_ = false;
  }
  void start_array() override {
    if (depth_ == 0) root_is_object_ = false;
    open();
  }
  void end_array() override { --depth_; }
  void key(std::string&& name) override {
    if (depth_ == 1) field_ = field_of(name);
    if (depth_ == 2 && (in_tokens_ || in_vars_)) token_key_ = name;
  }
  bool wants_text() override { return (depth_ == 1 && field_ != Field::other) || (depth_ == 2 && in_vars_); }
  void text(std::string&& value) override {
    if (depth_ == 0) root_is_object_ = false;
    if (depth_ == 2 && in_vars_) {
      run_.summary_source.vars.emplace_back(token_key_, std::move(value));
      return;
    }
    if (depth_ != 1 || field_ == Field::other) return;
    hold(Held::text);
    switch (field_) {
      case Field::task_id:
        run_.task_id = std::move(value);
        break;
      case Field::task:
        run_.task = std::move(value);
        break;
      case Field::start:
        run_.start = std::move(value);
        break;
      case Field::end:
        run_.end = std::move(value);
        break;
      case Field::status:
        run_.status = std::move(value);
        break;
      case Field::summary:
        run_.summary = std::move(value);
        break;
      case Field::summary_key:
        run_.summary_source.key = std::move(value);
        break;
      case Field::log:
        run_.log = std::move(value);
        break;
      case Field::session:
        run_.session = std::move(value);
        break;
      default:
        break;
    }
  }
  void skipped_text() override { scalar(Held::text); }
  void boolean(bool value) override {
    if (depth_ == 1 && field_ == Field::estimate) run_.estimate = value;
    scalar(Held::other);
  }
  void other_value() override { scalar(Held::null); }  // null: numbers come to `number`
  void number(std::string_view digits) override {
    if (depth_ == 2 && in_tokens_) return token(digits);
    if (depth_ == 1 && field_ == Field::cost_usd) run_.cost_usd = number_value(digits);
    if (depth_ == 1 && field_ == Field::turns) run_.turns = whole_value(digits);
    if (depth_ == 1 && field_ == Field::api_error) run_.api_error = whole_value(digits);
    if (depth_ == 1 && field_ == Field::id && unsigned_value(digits)) {
      hold(Held::id_number);
    } else {
      scalar(Held::other);
    }
  }

  /// The run, when the document was an object with the members a run needs.
  std::optional<Run> result() {
    if (!root_is_object_) return std::nullopt;
    auto is = [&](Field f, Held h) { return held_[static_cast<size_t>(f)] == h; };
    if (!is(Field::id, Held::id_number)) return std::nullopt;
    for (Field f : {Field::task, Field::start, Field::status, Field::summary, Field::log})
      if (!is(f, Held::text)) return std::nullopt;
    if (!is(Field::task_id, Held::text) && !is(Field::task_id, Held::missing)) return std::nullopt;
    if (is(Field::end, Held::other)) return std::nullopt;
    if (!is(Field::end, Held::text)) run_.end.reset();
    // Values without their text mean nothing; a duplicate member leaves the last one's.
    if (run_.summary_source.key.empty() || !is(Field::summary_key, Held::text)) run_.summary_source = {};
    return std::move(run_);
  }

 private:
  void open() {
    if (depth_ == 1) hold(Held::other);  // a member holding an object or array
    ++depth_;
  }
  void scalar(Held h) {
    if (depth_ == 0) root_is_object_ = false;
    if (depth_ == 1) hold(h);
  }
  void hold(Held h) {
    if (field_ != Field::other) held_[static_cast<size_t>(field_)] = h;
  }
  // Plain digits within 64 bits, as the library reads an unsigned integer.
  bool unsigned_value(std::string_view digits) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), run_.id);
    return ec == std::errc() && end == digits.data() + digits.size();
  }

  void token(std::string_view digits) {
    const auto n = whole_value(digits);
    const uint64_t v = n && *n > 0 ? static_cast<uint64_t>(*n) : 0;
    if (token_key_ == "input") run_.tokens->input = v;
    if (token_key_ == "output") run_.tokens->output = v;
    if (token_key_ == "cache_read") run_.tokens->cache_read = v;
    if (token_key_ == "cache_write") run_.tokens->cache_write = v;
  }

  size_t depth_ = 0;
  bool root_is_object_ = true;
  bool in_tokens_ = false;
  bool in_vars_ = false;
  std::string token_key_;
  Field field_ = Field::other;
  std::array<Held, static_cast<size_t>(Field::other) + 1> held_{};
  Run run_;
};

}  // namespace

std::string history_line(const Run& run) { return compact_json(to_json(run)) + '\n'; }

std::optional<Run> parse_history_line(std::string_view line) {
  RunEvents events;
  if (!util::read_json(line, events)) return std::nullopt;
  return events.result();
}

}  // namespace run
