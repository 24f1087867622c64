/*
 * Builds the JSON form of runs and steps and turns JSON into text. Both conversions pass their
 * source to one helper, under different member names, and the text stays on one line, so code that
 * stores a record per line only has to add the line feed.
 */
#include "history/run.hpp"

namespace run {

void put_source(util::Json& j, const Source& source, const char* key, const char* vars) {
  // Values without a key are dropped here, just as the history reader clears them.
  if (source.key.empty()) return;
  j[key] = source.key;
  if (source.vars.empty()) return;
  util::Json v = util::Json::object();
  for (const auto& [name, value] : source.vars) v[name] = value;
  j[vars] = std::move(v);
}

util::Json to_json(const Run& run) {
  util::Json j = util::Json::object();
  j["id"] = run.id;
  j["task_id"] = run.task_id;
  j["task"] = run.task;
  j["start"] = run.start;
  j["end"] = run.end ? util::Json(*run.end) : util::Json(nullptr);
  j["status"] = run.status;
  j["summary"] = run.summary;
  put_source(j, run.summary_source, "summary_key", "summary_vars");
  j["log"] = run.log;
  j["cost_usd"] = run.cost_usd ? util::Json(*run.cost_usd) : util::Json(nullptr);
  if (run.tokens) {
    j["tokens"] = {{"input", run.tokens->input},
                   {"output", run.tokens->output},
                   {"cache_read", run.tokens->cache_read},
                   {"cache_write", run.tokens->cache_write}};
  } else {
    j["tokens"] = nullptr;
  }
  j["turns"] = run.turns ? util::Json(*run.turns) : util::Json(nullptr);
  j["session"] = run.session.empty() ? util::Json(nullptr) : util::Json(run.session);
  j["api_error"] = run.api_error ? util::Json(*run.api_error) : util::Json(nullptr);
  j["estimate"] = run.estimate;
  return j;
}

util::Json to_json(const Step& step) {
  util::Json j = util::Json::object();
  j["t"] = step.t;
  j["kind"] = step.kind;
  j["text"] = step.text;
  put_source(j, step.source, "key", "vars");
  return j;
}

std::string compact_json(const util::Json& j) {
  // An indent of -1 selects the one-line form, in which line feeds inside strings come out
  // escaped. The library's default error handler would throw on invalid UTF-8.
  return j.dump(-1, ' ', false, util::Json::error_handler_t::replace);
}

}  // namespace run
