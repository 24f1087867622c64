// The line reader skips whole lines on a quick scan and reads the rest without
// a document tree. Checked here against the plain reading through a document,
// on valid lines and on every truncation and many one-byte damages of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/stream.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace {

using util::Json;

std::string describe(const run::LineEvents& events) {
  std::string out;
  for (const auto& step : events.steps) out += step.kind + ":" + step.text + "|";
  if (events.result) out += (events.result->is_error ? "E:" : "R:") + events.result->text;
  return out;
}

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::string text_or(const Json* value, std::string fallback) {
  return value && value->is_string() ? value->get<std::string>() : fallback;
}

std::string tool_detail(const Json& block) {
  const Json* input = member(block, "input");
  for (const char* key :
       {"command", "file_path", "pattern", "url", "query", "description", "prompt"}) {
    const Json* value = input ? member(*input, key) : nullptr;
    if (value && value->is_string()) return run::shorten(value->get<std::string>(), 220);
  }
  return "";
}

// The reading of a line through a full document, written straight from the
// rules, without any of the reader's shortcuts.
std::string reference(const std::string& line) {
  const Json doc = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return "";
  const std::string type = text_or(member(doc, "type"), "");
  std::string out;
  if (type == "result") {
    const Json* is_error = member(doc, "is_error");
    const bool error = is_error && is_error->is_boolean() && is_error->get<bool>();
    out += (error ? "E:" : "R:") + std::string(util::trim(text_or(member(doc, "result"), "")));
  } else if (type == "assistant") {
    const Json* message = member(doc, "message");
    const Json* content = message ? member(*message, "content") : nullptr;
    if (!content || !content->is_array()) return "";
    for (const Json& block : *content) {
      const std::string kind = text_or(member(block, "type"), "");
      if (kind == "text") {
        const std::string text(util::trim(text_or(member(block, "text"), "")));
        if (!text.empty()) out += "say:" + text + "|";
      } else if (kind == "tool_use") {
        out += "tool:" + text_or(member(block, "name"), "?") + "\t" + tool_detail(block) + "|";
      }
    }
  }
  return out;
}

const std::vector<std::string> CORPUS = {
    R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"  Hi \"there\"\n"},{"type":"tool_use","id":"t","name":"Bash","input":{"command":"ls\n -la","description":"list"}}],"usage":{"in":12}},"session_id":"s"})",
    R"({"type":"result","subtype":"success","is_error":false,"result":" all \u00e9 done ","num_turns":3,"cost":0.25})",
    R"({"type":"user","message":{"content":[{"type":"tool_result","content":"type\":\"assistant\\\" {[","is_error":true}]}})",
    R"({"message":{"content":[{"type":"tool_use","name":"Read","input":{"file_path":"/a b","pattern":"p"}}]},"type":"assistant"})",
    R"({"typ\u0065":"result","result":"x","type":"assistant","message":{"content":[]}})",
    R"({"type":"result","result":"a","type":"result","is_error":true,"is_error":null})",
    R"( {"type" : "assistant" , "message" : { "content" : [ {"type":"text","text":"sp"} , 1 , [ ] ] } } )",
    R"({"type":"system","subtype":"init","tools":["Bash","Edit"],"nested":{"type":"assistant"}})",
    R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"W","input":{"content":"\\\\\"","url":"u\\"}}]}})",
    R"({"type":"result","result":-1.5e3,"is_error":true})",
};

TEST(StreamReader, AgreesWithDocumentReadingOnDamagedLines) {
  const char damages[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', 'x', '\xff', '\0'};
  size_t compared = 0;
  for (const std::string& line : CORPUS) {
    ASSERT_EQ(describe(run::parse_line(line)), reference(line)) << line;
    for (size_t cut = 0; cut < line.size(); ++cut) {
      const std::string prefix = line.substr(0, cut);
      ASSERT_EQ(describe(run::parse_line(prefix)), reference(prefix)) << prefix;
      for (const char damage : damages) {
        std::string damaged = line;
        damaged[cut] = damage;
        ASSERT_EQ(describe(run::parse_line(damaged)), reference(damaged)) << damaged;
        damaged.insert(cut, 1, damage);
        ASSERT_EQ(describe(run::parse_line(damaged)), reference(damaged)) << damaged;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 10000u);
}

}  // namespace
