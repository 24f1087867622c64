/*
 * Turns one output line of the agent into the events it stands for. parse_line first sorts the
 * line with the cheap line_kind: user, system and rate-limit lines are finished there, while
 * assistant, result and unsure lines go through read_event_fields, whose "type" then decides. Text
 * taken from assistant and result lines is masked after decoding, because escapes in the raw line
 * can hide a secret from a mask applied earlier. No state is kept from one line to the next.
 */
#include "stream/stream.hpp"

#include "i18n/i18n.hpp"
#include "stream/stream_fields.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"

namespace run {

namespace {

// Counted in code points, not bytes; the "…" that shorten appends comes on top.
constexpr size_t DETAIL_MAX_CHARS = 220;

std::string trimmed_masked(std::string_view text, const acct::Masker& masker) {
  // Masking first: trimming can only remove characters, never join a secret.
  return std::string(util::trim(masker.mask(text)));
}

// Builds "name<TAB>detail". The detail is the first member present in the order of DETAIL_KEYS, so
// an input with both "description" and "command" shows the command. Present but empty text counts
// too, and without any detail the text ends at the tab.
std::string tool_text(const ContentBlock& block, const acct::Masker& masker) {
  std::string_view detail;
  for (const auto& member : block.detail) {
    if (member) {
      detail = *member;
      break;
    }
  }
  // Masked before shortening (a cut secret would leak its start) and after it
  // (collapsing white space can bring a secret together).
  std::string text = block.name ? masker.mask(*block.name) : std::string("?");
  text += '\t';
  text += masker.mask(shorten(masker.mask(detail), DETAIL_MAX_CHARS));
  return text;
}

// Keeps the order of the blocks. Text that is blank after trimming gives no step, a tool_use block
// gives one even without a name, and blocks of other types are dropped.
std::vector<Step> assistant_steps(const EventFields& fields, const acct::Masker& masker) {
  std::vector<Step> steps;
  for (const ContentBlock& block : fields.blocks) {
    if (!block.type) continue;
    if (*block.type == "text") {
      std::string text = trimmed_masked(block.text.value_or(""), masker);
      if (!text.empty()) steps.push_back(Step{"", "say", std::move(text)});
    } else if (*block.type == "tool_use") {
      steps.push_back(Step{"", "tool", tool_text(block, masker)});
    }
  }
  // The clock is read once, after the loop, so the steps of one line cannot differ by a second.
  if (!steps.empty()) {
    const std::string t = now_hms();
    for (Step& step : steps) step.t = t;
  }
  return steps;
}

}  // namespace

std::string now_hms() { return util::format_local(util::Clock::now(), "%H:%M:%S"); }

// White space is only noted when met and written once a visible character follows, which drops it
// at both ends. The limit is tested before each character is added, so text of exactly max_chars
// gets no "…". For "a  b", a limit of 3 gives "a b", 2 gives "a …" and 1 gives "a…".
std::string shorten(std::string_view text, size_t max_chars) {
  std::string out;
  size_t chars = 0;
  bool pending_blank = false;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = util::decode_utf8(text, pos);
    if (util::is_space(c)) {
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) {
      if (chars == max_chars) return out + "…";
      out += ' ';
      ++chars;
      pending_blank = false;
    }
    if (chars == max_chars) return out + "…";
    util::append_utf8(out, c);
    ++chars;
  }
  return out;
}

// The order of the tests matters: a named error wins over a missing status, so "overloaded"
// without a status is still reported as overload, not as no answer. An empty error_status never
// equals 529. The last text is reached only with a status to show, such as 500.
Source retry_source(const ApiRetry& retry) {
  const i18n::Vars args = {
      {"n", std::to_string(retry.attempt)},
      {"max", std::to_string(retry.max_retries)},
      {"status", retry.error_status ? std::to_string(*retry.error_status) : std::string("?")}};
  if (retry.error == "overloaded" || retry.error_status == 529)
    return Source{"API 过载，第 {n} 次重试（共 {max} 次）", args};
  if (retry.error == "authentication_failed")
    return Source{"API 拒绝了登录，第 {n} 次重试（共 {max} 次）", args};
  if (!retry.error_status) return Source{"API 没有回应，第 {n} 次重试（共 {max} 次）", args};
  return Source{"API 出错（{status}），第 {n} 次重试（共 {max} 次）", args};
}

std::string retry_text(const ApiRetry& retry) {
  const Source source = retry_source(retry);
  return i18n::trf(source.key, source.vars);
}

LineEvents parse_line(std::string_view line, const acct::Masker& masker) {
  LineEvents events;
  const LineKind kind = line_kind(line);
  switch (kind) {
    case LineKind::none:
      return events;
    case LineKind::user:
      events.progress = true;  // a tool result came back
      return events;
    case LineKind::system:
      read_system_line(line, events);
      if (events.retry) {
        // The step carries the translated text together with the key and values it was made from.
        events.steps.push_back(
            Step{now_hms(), "say", retry_text(*events.retry), retry_source(*events.retry)});
      }
      return events;
    case LineKind::rate_limit:
      events.rate_limit = read_rate_limit(line);
      return events;
    default:
      break;
  }
  std::optional<EventFields> fields = read_event_fields(line);
  if (!fields || !fields->type) return events;
  if (*fields->type == "result") {
    // The result is set even if the accounting cannot be read, so the final text and the error
    // flag still reach the caller.
    events.result = read_result_accounting(line).value_or(AgentResult{});
    events.result->text = trimmed_masked(fields->result.value_or(""), masker);
    events.result->is_error = fields->is_error.value_or(false);
    events.progress = true;
  } else if (*fields->type == "assistant") {
    // Progress is set even when the blocks yield no step: the agent answered all the same.
    events.steps = assistant_steps(*fields, masker);
    events.progress = true;
  } else if (kind == LineKind::unsure && *fields->type != "assistant") {
    // An escaped or marked line of another kind: read it as its kind.
    if (*fields->type == "user") events.progress = true;
    if (*fields->type == "system") read_system_line(line, events);
    if (*fields->type == "rate_limit_event") events.rate_limit = read_rate_limit(line);
  }
  return events;
}

// The empty masker is built on the first call and then shared; the language makes that
// initialisation safe across threads.
LineEvents parse_line(std::string_view line) {
  static const acct::Masker no_secrets({});
  return parse_line(line, no_secrets);
}

}  // namespace run
