/*
 * Assembles the prompt as one string: the filled template, then the chosen projects, then the
 * task's heading and body. build_prompt reads the current switch, language and projects and passes
 * them to compose_prompt, which works from its arguments and the fixed texts. Project and task
 * bodies are appended after the placeholders have been replaced, so braces inside them stay as
 * written.
 */
#include "run/prompt.hpp"

#include <algorithm>

#include "app/flags.hpp"
#include "i18n/i18n.hpp"
#include "run/prompt_text.hpp"
#include "util/text.hpp"

namespace run {

namespace {

namespace text = prompt_text;

std::string_view lang_rule(std::string_view lang) {
  if (lang == "en") return text::LANG_RULE_EN;
  if (lang == "ja") return text::LANG_RULE_JA;
  return text::LANG_RULE_ZH;
}

// Any mode other than "auto" gets the confirm rule. The replacement for acceptance off depends on
// MODE_RULE_AUTO containing AUTO_ROLLBACK_ACCEPT_ON word for word; if the two drift apart, nothing
// is replaced and no error shows.
std::string mode_rule(const ws::Task& task, bool accept) {
  if (task.mode != "auto") return std::string(text::MODE_RULE_CONFIRM);
  if (accept) return std::string(text::MODE_RULE_AUTO);
  return util::replace_all(text::MODE_RULE_AUTO, text::AUTO_ROLLBACK_ACCEPT_ON,
                           text::AUTO_ROLLBACK_ACCEPT_OFF);
}

// The template with its placeholders filled, in the fixed order: the task's id
// and name come last so that the pieces' own placeholders are filled too.
std::string filled_template(const ws::Task& task, bool accept, std::string_view lang) {
  // Each value is inserted before the later placeholders are searched for, so a mode rule
  // containing {task_id} gets the id. The reverse does not hold: a task name containing
  // {mode_rule} keeps it literally, because that step is already over.
  const std::pair<std::string_view, std::string> fills[] = {
      {"{co_author_email}", std::string(text::CO_AUTHOR_EMAIL)},
      {"{people}", std::string(accept ? text::PEOPLE_ACCEPT_ON : text::PEOPLE_ACCEPT_OFF)},
      {"{done_rule}", std::string(accept ? text::DONE_RULE_ACCEPT_ON : text::DONE_RULE_ACCEPT_OFF)},
      {"{accept_rules}", std::string(accept ? text::ACCEPT_RULES_ON : "")},
      {"{accept_decisions}",
       std::string(accept ? text::DECISIONS_RULE_ACCEPT_ON : text::DECISIONS_RULE_ACCEPT_OFF)},
      {"{mode_rule}", mode_rule(task, accept)},
      {"{lang_rule}", std::string(lang_rule(lang))},
      {"{task_id}", task.id},
      {"{task}", task.name},
  };
  std::string out(text::TEMPLATE);
  for (const auto& [placeholder, value] : fills) out = util::replace_all(out, placeholder, value);
  return out;
}

bool names_project(const ws::Task& task, const ws::Project& project) {
  return std::any_of(task.projects.begin(), task.projects.end(), [&](const std::string& entry) {
    return entry == project.id || entry == project.name;
  });
}

// No entries means every project; otherwise those named by id or by name.
std::string projects_section(const ws::Task& task, const std::vector<ws::Project>& projects) {
  std::string out;
  for (const ws::Project& project : projects) {
    if (!task.projects.empty() && !names_project(task, project)) continue;
    // The heading waits for the first selected project, so a task whose entries match none gets no
    // section at all.
    if (out.empty()) {
      out += '\n';
      out += text::PROJECTS_HEADING;
      out += '\n';
    }
    out += '\n';
    out += text::PROJECT_HEADING_PREFIX;
    out += project.name;
    out += '\n';
    // Trimming gives each body exactly one closing line feed, however many blank lines its file
    // ends with.
    out += util::trim(project.body);
    out += '\n';
  }
  return out;
}

}  // namespace

std::string compose_prompt(const ws::Task& task, const std::vector<ws::Project>& projects,
                           bool accept, std::string_view lang) {
  std::string out = filled_template(task, accept, lang);
  out += projects_section(task, projects);
  // The text so far already ends with a line feed, so this one makes a blank line before the task
  // heading.
  out += '\n';
  out += text::TASK_HEADING_PREFIX;
  out += task.name;
  out += '\n';
  out += util::trim(task.body);
  out += '\n';
  return out;
}

std::string build_prompt(const std::filesystem::path& root, const ws::Task& task) {
  const bool accept = ACCEPT.load();
  const std::string lang = i18n::lang();
  return compose_prompt(task, ws::load_projects(root), accept, lang);
}

std::string resume_note() {
  // The line feeds stay outside the translated text, so the lookup key is the bare sentence.
  return "\n\n" +
         i18n::tr("这次运行接着上次被用量上限打断的会话：从中断的地方继续完成，不要从头重做已经做完的部分。") +
         "\n";
}

}  // namespace run
