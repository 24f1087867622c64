#include "stream/stream.hpp"

#include "stream/stream_fields.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"

namespace run {

namespace {

constexpr size_t DETAIL_MAX_CHARS = 220;

std::string trimmed_masked(std::string_view text, const acct::Masker& masker) {
  // Masking first: trimming can only remove characters, never join a secret.
  return std::string(util::trim(masker.mask(text)));
}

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
  if (!steps.empty()) {
    const std::string t = now_hms();
    for (Step& step : steps) step.t = t;
  }
  return steps;
}

}  // namespace

std::string now_hms() { return util::format_local(util::Clock::now(), "%H:%M:%S"); }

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

LineEvents parse_line(std::string_view line, const acct::Masker& masker) {
  if (!may_be_event(line)) return {};
  std::optional<EventFields> fields = read_event_fields(line);
  if (!fields || !fields->type) return {};
  LineEvents events;
  if (*fields->type == "result") {
    events.result = AgentResult{trimmed_masked(fields->result.value_or(""), masker),
                                fields->is_error.value_or(false)};
  } else if (*fields->type == "assistant") {
    events.steps = assistant_steps(*fields, masker);
  }
  return events;
}

LineEvents parse_line(std::string_view line) {
  static const acct::Masker no_secrets({});
  return parse_line(line, no_secrets);
}

}  // namespace run
