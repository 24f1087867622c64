#pragma once
// The prompt of a discussion turn.
#include <string>
#include <string_view>

namespace discuss {

struct PromptSlots {
  std::string_view kind;        ///< "confirm" or "accept"
  std::string_view sheet;       ///< relative path, "确认/待确认/x.md"
  std::string_view message;     ///< the human's message as received
  std::string_view reply_lang;  ///< "中文", "英文（English）" or "日文（日本語）"
  std::string_view projects;    ///< the project section of the task's run prompt, or empty
  std::string_view accounts;    ///< the accounts section of the run environment, or empty
};

/// The discussion prompt with its slots filled.
std::string discussion_prompt(const PromptSlots& slots);

/// The project section of a run prompt: from the first "\n# 项目说明\n" up to
/// the first "\n# 本次任务" after it, or to the end; empty without the heading.
std::string project_section(std::string_view run_prompt);

}  // namespace discuss
