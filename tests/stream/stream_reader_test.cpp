// The line reader skips whole lines on a quick scan and reads the rest without
// a document tree. Checked here against the plain reading through a document,
// on valid lines and on every truncation and many one-byte damages of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "stream/stream.hpp"
#include "util/json.hpp"
#include "util/json_events.hpp"
#include "util/text.hpp"

namespace {

using util::Json;

// Flattens the events into one string of the same form as reference() builds, so that the two
// readings compare with a single equality. Only steps and the result's text and error flag take
// part; step times, costs and the other fields are not compared.
std::string describe(const run::LineEvents& events) {
  std::string out;
  for (const auto& step : events.steps) out += step.kind + ":" + step.text + "|";
  if (events.result) out += (events.result->is_error ? "E:" : "R:") + events.result->text;
  return out;
}

// Gives nullptr both for an absent member and for a value that is not an object, so callers can go
// down a malformed document without checking each level. The pointer refers into the object and is
// good only while the document lives.
const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A value of the wrong type is treated like an absent one: a name of 7 gives the fallback, not
// "7".
std::string text_or(const Json* value, std::string fallback) {
  return value && value->is_string() ? value->get<std::string>() : fallback;
}

// The first key in the list that holds a string wins, whatever the order in the document. With
// command 5 and url "u" the detail is "u", since a number is passed over; an empty string does
// count as found and ends the search.
std::string tool_detail(const Json& block) {
  const Json* input = member(block, "input");
  for (const char* key :
       {"command", "file_path", "pattern", "url", "query", "description", "prompt"}) {
    const Json* value = input ? member(*input, key) : nullptr;
    if (value && value->is_string()) return run::shorten(value->get<std::string>(), 220);
  }
  return "";
}

// The JSON library stops reading at a NUL byte and ignores the rest; a NUL is
// never valid JSON, and the line reader rejects it.
bool rfc_json(const std::string& doc) {
  return doc.find('\0') == std::string::npos && Json::accept(doc);
}

// The reading of a line through a full document, written straight from the
// rules, without any of the reader's shortcuts.
std::string reference(const std::string& line) {
  // Validity of the whole line comes first: one bad byte anywhere, even after the result text,
  // means no output at all. The line reader must likewise take back what it gathered before the
  // damage.
  if (!rfc_json(line)) return "";
  const Json doc = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return "";
  const std::string type = text_or(member(doc, "type"), "");
  std::string out;
  if (type == "result") {
    const Json* is_error = member(doc, "is_error");
    // Only a literal true makes an error. The string "true", null or a missing member all leave
    // the result an ordinary one.
    const bool error = is_error && is_error->is_boolean() && is_error->get<bool>();
    out += (error ? "E:" : "R:") + std::string(util::trim(text_or(member(doc, "result"), "")));
  } else if (type == "assistant") {
    const Json* message = member(doc, "message");
    const Json* content = message ? member(*message, "content") : nullptr;
    if (!content || !content->is_array()) return "";
    for (const Json& block : *content) {
      // A block that is a number, string or array has no members, so its kind comes out empty and
      // it is skipped without ending the loop.
      const std::string kind = text_or(member(block, "type"), "");
      if (kind == "text") {
        const std::string text(util::trim(text_or(member(block, "text"), "")));
        // Text that is blank after trimming makes no step.
        if (!text.empty()) out += "say:" + text + "|";
      } else if (kind == "tool_use") {
        // The tab is there even when the detail is empty, so a tool_use block without name and
        // input reads as "?", a tab and nothing more.
        out += "tool:" + text_or(member(block, "name"), "?") + "\t" + tool_detail(block) + "|";
      }
    }
  }
  return out;
}

// Valid lines, each with something a quick scan could trip over: quotes, backslashes and brackets
// inside strings, the type after the message, an escaped member name, spaces between tokens, and
// duplicates. In the line with is_error true and then null the last one wins, so the result is not
// an error.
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

// Each byte position of each line is tried as a cut, as an overwrite and as an insertion. The fast
// reader and the reference must agree on all of them, whether the damaged line is still valid JSON
// or not.
TEST(StreamReader, AgreesWithDocumentReadingOnDamagedLines) {
  // The bytes that steer a JSON scanner, then a space and a plain letter, then 0xff, which can't
  // occur in UTF-8, and NUL.
  const char damages[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', 'x', '\xff', '\0'};
  size_t compared = 0;
  for (const std::string& line : CORPUS) {
    ASSERT_EQ(describe(run::parse_line(line)), reference(line)) << line;
    // Cut 0 tests the empty line. The full line is left out because it was compared just above.
    for (size_t cut = 0; cut < line.size(); ++cut) {
      const std::string prefix = line.substr(0, cut);
      ASSERT_EQ(describe(run::parse_line(prefix)), reference(prefix)) << prefix;
      for (const char damage : damages) {
        std::string damaged = line;
        damaged[cut] = damage;
        ASSERT_EQ(describe(run::parse_line(damaged)), reference(damaged)) << damaged;
        // The insertion goes into the string already overwritten, so the damage stands there
        // twice. With a backslash this makes an escaped backslash, where the single one would have
        // escaped the next character.
        damaged.insert(cut, 1, damage);
        ASSERT_EQ(describe(run::parse_line(damaged)), reference(damaged)) << damaged;
        ++compared;
      }
    }
  }
  // Guards against a shrunken corpus. Each position counts once per damage, 12 times in all, so
  // the corpus needs at least 834 bytes to pass.
  EXPECT_GT(compared, 10000u);
}

// Random documents built from the members events are made of, so that the
// interesting shapes (duplicates, wrong types, nesting at the event's places)
// come up often.
class RandomDoc {
 public:
  // The fixed seed gives the same documents on each run of one build. Another compiler or standard
  // library may give others, since the operands of + may be evaluated in either order and the
  // result of std::shuffle is not standardised.
  explicit RandomDoc(unsigned seed) : rng_(seed) {}

  std::string value(int depth) {
    // Below depth 4 the choice shrinks from seven cases to the first four, which are all scalars,
    // so the recursion ends at depth 5 at the latest. Above that an object comes up in 2 of 7
    // draws and an array in 1 of 7.
    switch (pick(depth > 4 ? 4 : 7)) {
      case 0:
        return words(VALUES);
      case 1:
        // 1e400 is well-formed but too large for a double, so both readers have to treat a number
        // out of range alike.
        return words({"1", "-2.5e3", "0", "1e400", "true", "false", "null"});
      case 2:
        // The second string spells "type" with an escape, and the fourth holds raw UTF-8 bytes of
        // one three-byte character.
        return words({"\"a\\\"b\"", "\"\\u0074ype\"", "\"  x \\n\"", "\"\xe4\xbb\xbb\"", "\"\""});
      case 3:
        return words({"\"assistant\"", "\"result\"", "\"text\"", "\"tool_use\""});
      case 4:
      case 5: {
        std::string out = "{";
        // Zero to four members, with a comma after all but the last. Keys are drawn independently,
        // so duplicates arise by themselves.
        for (int n = pick(5); n > 0; --n) {
          out += words(KEYS) + ":" + value(depth + 1);
          if (n > 1) out += ",";
        }
        return out + "}";
      }
      default: {
        std::string out = "[";
        for (int n = pick(4); n > 0; --n) out += value(depth + 1) + (n > 1 ? "," : "");
        return out + "]";
      }
    }
  }

  // An event-like object: its members in random order, any of them possibly
  // duplicated or of the wrong kind.
  std::string event() {
    // In three of four draws each member has its proper shape, otherwise any value at all.
    std::vector<std::string> members = {
        "\"type\":" + (pick(4) ? words({"\"assistant\"", "\"result\""}) : value(1)),
        "\"message\":" + (pick(4) ? "{\"content\":" + blocks() + "}" : value(1)),
    };
    // KEYS also holds type and message, so an extra member may duplicate one of the two above.
    // Shuffling afterwards puts the duplicate before or after it, and so tests both outcomes of
    // the last one winning.
    for (int n = pick(4); n > 0; --n) members.push_back(words(KEYS) + ":" + value(1));
    std::shuffle(members.begin(), members.end(), rng_);
    std::string out = "{";
    for (size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
    return out + "}";
  }

 private:
  // Zero to three content blocks, four of five shaped like real ones. The type may be the number
  // 1, and text, name and input may be of any kind.
  std::string blocks() {
    std::string out = "[";
    for (int n = pick(4); n > 0; --n) {
      out += pick(5) ? "{\"type\":" + words({"\"text\"", "\"tool_use\"", "1"}) +
                           ",\"text\":" + value(3) + ",\"name\":" + value(3) +
                           ",\"input\":" + value(2) + "}"
                     : value(2);
      if (n > 1) out += ",";
    }
    return out + "]";
  }

  // Gives 0 to n - 1; n must be above zero, as the remainder by zero is undefined.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::string words(const std::vector<std::string>& options) {
    return options[pick(options.size())];
  }

  // Keys and values carry their own quotes, so they are joined into the document as they are.
  const std::vector<std::string> KEYS = {"\"type\"",   "\"message\"",  "\"content\"", "\"text\"",
                                         "\"name\"",   "\"input\"",    "\"command\"", "\"url\"",
                                         "\"result\"", "\"is_error\"", "\"x\""};
  const std::vector<std::string> VALUES = {"\"assistant\"", "\"result\"", "\"ls\"", "\"\""};
  std::mt19937 rng_;
};

// Odd rounds make event-like objects, even ones arbitrary values. The raw document is in the
// failure message, so a mismatch can be repeated as a single case.
TEST(StreamReader, AgreesWithDocumentReadingOnRandomDocuments) {
  RandomDoc maker(20240601);
  // A generator of its own for the damage, so that removing bytes doesn't change which documents
  // the maker produces.
  std::mt19937 rng(5);
  size_t with_output = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string doc = i % 2 ? maker.event() : maker.value(0);
    // One document in three loses a single byte, which often makes it invalid and sometimes only
    // different, such as a shorter word.
    if (i % 3 == 0 && !doc.empty()) doc.erase(rng() % doc.size(), 1);
    const std::string expected = reference(doc);
    ASSERT_EQ(describe(run::parse_line(doc)), expected) << doc;
    // Two readers that both return nothing would agree on everything, so the rounds with real
    // output are counted and checked below.
    if (!expected.empty()) ++with_output;
  }
  EXPECT_GT(with_output, 2000u);  // the documents do reach the interesting paths
}

// Records nothing; every string is decoded so decoding paths run too.
class AllText final : public util::JsonEvents {
 public:
  void start_object() override {}
  void end_object() override {}
  void start_array() override {}
  void end_array() override {}
  void key(std::string&&) override {}
  // The answer decides whether a string is decoded and handed over or only checked and skipped.
  bool wants_text() override { return decode; }
  void text(std::string&&) override {}
  void skipped_text() override {}
  void boolean(bool) override {}
  void other_value() override {}
  bool decode = true;
};

// The expected answers are not written down but asked of the JSON library through rfc_json, so the
// list only has to supply edge cases: number syntax and range, surrogate pairs, overlong and
// truncated UTF-8, byte order marks, stray commas and trailing bytes.
TEST(StreamReader, AcceptsExactlyWhatTheJsonLibraryAccepts) {
  const std::string docs[] = {
      "0",
      "-0",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "1e+",
      "1E-7",
      "-1.25e+10",
      "1e308",
      "1e309",
      "-1e999",
      "1e-400",
      "0.000e99999",
      "123456789012345678901234567890",
      std::string(400, '9'),
      "0." + std::string(400, '0') + "1",
      "18446744073709551616",
      "true",
      "tru",
      "truex",
      "null",
      "nul",
      "false",
      "[true,false,null]",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1:2}",
      "{\"a\":}",
      "[]",
      "{}",
      " [ ] ",
      "[]]",
      "[[]",
      "\"\"",
      "\"\\u0000\"",
      "\"\\ud83d\\ude00\"",
      "\"\\ud83d\"",
      "\"\\ude00\"",
      "\"\\ud83d\\u0041\"",
      "\"\\uD83D\\uDE00\"",
      "\"\\u12\"",
      "\"\\x\"",
      "\"\\/\"",
      "\"a\tb\"",
      "\"a\x7f\"",
      "\"\xc2\xa9\"",
      "\"\xc0\x80\"",
      "\"\xe0\x80\x80\"",
      "\"\xed\xa0\x80\"",
      "\"\xef\xbf\xbf\"",
      "\"\xf0\x9f\x98\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xf5\x80\x80\x80\"",
      "\"\xe4\xbb\"",
      "\xef\xbb\xbf{}",
      "\xef\xbb{}",
      " \xef\xbb\xbf{}",
      "{}\xef\xbb\xbf",
      "\xef\xbb\xbf",
      "",
      " ",
      "\t\r\n{}\n",
      std::string("{}\0", 3),
      "[1 2]",
      "[\"a\":1]",
      "{\"a\":1 \"b\":2}",
      "\x0c{}",
      "{\"a\":[{\"b\":[[]]}]}",
  };
  for (const std::string& doc : docs) {
    const bool expected = rfc_json(doc);
    // Both ways through a string must reject the same input: a lone surrogate or a bad byte is
    // invalid even when nobody wants the text.
    for (const bool decode : {true, false}) {
      AllText events;
      events.decode = decode;
      EXPECT_EQ(util::read_json(doc, events), expected) << "[" << doc << "] decode " << decode;
    }
  }
}

}  // namespace
