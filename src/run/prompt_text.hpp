#pragma once
// The fixed texts the run prompt is composed from: a 40-line template with
// placeholders and the pieces chosen for them. The agent and the workspace
// recognise several of these words, so they are written exactly as here.
#include <string_view>

namespace run::prompt_text {

/// The e-mail address of the product's commit identity, named in every
/// "Co-Authored-By" line the agent writes. The domain is reserved and never
/// delivers mail.
inline constexpr std::string_view CO_AUTHOR_EMAIL = "ferrule-bot@ferrule.invalid";

/// The template, one line feed after every line (the last too). Holds the
/// placeholders {people}, {lang_rule}, {done_rule}, {mode_rule},
/// {co_author_email}, {task_id}, {accept_rules}, {accept_decisions}, {task}.
extern const std::string_view TEMPLATE;

// One line each, without a final line feed.
extern const std::string_view MODE_RULE_CONFIRM;
extern const std::string_view MODE_RULE_AUTO;
extern const std::string_view PEOPLE_ACCEPT_ON;
extern const std::string_view PEOPLE_ACCEPT_OFF;
extern const std::string_view DONE_RULE_ACCEPT_ON;
extern const std::string_view DONE_RULE_ACCEPT_OFF;
extern const std::string_view LANG_RULE_ZH;
extern const std::string_view LANG_RULE_EN;
extern const std::string_view LANG_RULE_JA;

// Whole lines, each ended by a line feed.
extern const std::string_view ACCEPT_RULES_ON;  // two lines
extern const std::string_view DECISIONS_RULE_ACCEPT_ON;
extern const std::string_view DECISIONS_RULE_ACCEPT_OFF;

/// With acceptance off the full-auto rule speaks of the reply and the report
/// instead of the acceptance sheet.
inline constexpr std::string_view AUTO_ROLLBACK_ACCEPT_ON =
    "做完照常写验收单，在验收单里把风险和怎么回滚写清楚";
inline constexpr std::string_view AUTO_ROLLBACK_ACCEPT_OFF =
    "做完在原平台回复和处理报告里把风险和怎么回滚写清楚";

/// Headings of the sections appended after the template.
inline constexpr std::string_view PROJECTS_HEADING = "# 项目说明";
inline constexpr std::string_view PROJECT_HEADING_PREFIX = "## ";
inline constexpr std::string_view TASK_HEADING_PREFIX = "# 本次任务：";

}  // namespace run::prompt_text
