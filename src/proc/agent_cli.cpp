/*
 * Turns a run's or reply's needs into plain argument, environment and JSON values, and decodes the
 * agent's reply, without touching files or processes. Both argument builders share a base and the
 * permission and settings flags; run options are appended afterwards. The settings JSON carries
 * the guard's shell line as its hook command, so the program path is escaped first for the shell,
 * then by the JSON writer.
 */
#include "proc/agent_cli.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "util/files.hpp"
#include "util/json.hpp"

namespace run {

namespace {

std::vector<std::string> base_args(std::string_view format) {
  return {"-p", "--output-format", std::string(format)};
}

void add_permission_and_settings(std::vector<std::string>& args,
                                 const std::filesystem::path& settings) {
  args.insert(args.end(),
              {"--permission-mode", "bypassPermissions", "--settings", util::path_text(settings)});
}

// Replaces in place or appends, so a name occurs once in `env` as long as it is filled only
// through here.
void set_var(EnvPairs& env, std::string_view name, std::string_view value) {
  for (auto& pair : env) {
    if (pair.first == name) {
      pair.second = value;
      return;
    }
  }
  env.emplace_back(name, value);
}

}  // namespace

std::vector<std::string> run_args(const std::filesystem::path& settings_file) {
  std::vector<std::string> args = base_args("stream-json");
  args.emplace_back("--verbose");
  add_permission_and_settings(args, settings_file);
  return args;
}

void add_run_options(std::vector<std::string>& args, const std::string& resume_session,
                     std::optional<double> budget_usd) {
  if (!resume_session.empty()) args.insert(args.end(), {"--resume", resume_session});
  if (budget_usd) {
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.4g", *budget_usd);
    args.insert(args.end(), {"--max-budget-usd", amount});
  }
}

std::vector<std::string> reply_args(const std::filesystem::path& settings_file) {
  std::vector<std::string> args = base_args("json");
  add_permission_and_settings(args, settings_file);
  return args;
}

std::string guard_command(std::string_view exe) {
  std::string out = "\"";
  for (const char c : exe) {
    // `/opt/a$b/x` becomes `"/opt/a\$b/x" --guard`; without the backslash the shell would expand
    // `$b`.
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  out += "\" --guard";
  return out;
}

std::string agent_settings_json(std::string_view exe) {
  // nlohmann::json (not the ordered kind) keeps object members sorted by name.
  const nlohmann::json hook = {{"command", guard_command(exe)}, {"type", "command"}};
  const nlohmann::json entry = {{"hooks", nlohmann::json::array({hook})},
                                {"matcher", GUARD_MATCHER}};
  // The explicit arrays keep one-element lists as lists, while braces around a name and its value
  // become an object.
  const nlohmann::json settings = {{"hooks", {{"PreToolUse", nlohmann::json::array({entry})}}}};
  // Invalid UTF-8 in the path is replaced with U+FFFD instead of making `dump` throw.
  return settings.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_withheld_var(std::string_view name) {
  return name.starts_with("CLAUDECODE") || name.starts_with("CLAUDE_CODE_");
}

// Run variables come last and unfiltered, so they can replace PATH or set a name that is withheld
// from `inherited`.
EnvPairs agent_env(const EnvPairs& inherited, std::string_view path, const EnvPairs& run_vars) {
  EnvPairs env;
  for (const auto& pair : inherited)
    if (!is_withheld_var(pair.first)) set_var(env, pair.first, pair.second);
  set_var(env, "PATH", path);
  for (const auto& [name, value] : run_vars) set_var(env, name, value);
  return env;
}

std::string reply_text(std::string_view output) {
  // With exceptions off, malformed text parses to a discarded value, which is not an object and so
  // gives an empty reply.
  const util::Json doc = util::Json::parse(output, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return "";
  const auto result = doc.find("result");
  if (result == doc.end() || !result->is_string()) return "";
  return result->get<std::string>();
}

}  // namespace run
