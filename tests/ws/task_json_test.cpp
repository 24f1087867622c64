/*
 * Checks the JSON form of ws::Task in both directions: to_json must give one fixed text for a
 * record, and task_from_json must turn a page's object back into an equal record or fail with an
 * error. The cases share no state; they hold the two functions against literal strings and, by
 * round trips, against each other.
 */
#include <gtest/gtest.h>

#include "ws/task.hpp"

namespace {

using util::Json;

TEST(TaskJson, KeysInFieldOrderWithJsonTypes) {
  ws::Task t{"t-0a93f1c2", "日报", "每 5 分钟", false, {"p-1"}, 30, "auto", "正文"};
  EXPECT_EQ(ws::to_json(t).dump(),
            R"({"id":"t-0a93f1c2","name":"日报","schedule":"每 5 分钟","enabled":false,)"
            R"("projects":["p-1"],"timeout_min":30,"mode":"auto","body":"正文","version":""})");
}

TEST(TaskJson, InvalidUtf8IsReplacedSoTheRecordAlwaysSerialises) {
  ws::Task t;
  // 0xff and 0xfe occur nowhere in UTF-8, and 0xc3 lacks its second byte. One U+FFFD (EF BF BD) is
  // expected per bad byte, so the two 0xfe bytes give two.
  t.name = "\xff";
  t.body = "ok \xfe\xfe";
  t.projects = {"\xc3"};
  const Json j = ws::to_json(t);
  EXPECT_EQ(j.dump(), Json::parse(j.dump()).dump());
  EXPECT_EQ(j["name"], "\xEF\xBF\xBD");
  EXPECT_EQ(j["body"], "ok \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TaskJson, PageRecordsWithoutIdOrModeTakeTheDefaults) {
  const auto t = ws::task_from_json(
      Json::parse(R"({"name":"日报","schedule":"","enabled":true,"projects":["p-1","p-2"],)"
                  R"("timeout_min":60,"body":"b","extra":[1]})"));
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(*t, (ws::Task{"", "日报", "", true, {"p-1", "p-2"}, 60, "confirm", "b"}));

  const auto nulls = ws::task_from_json(Json::parse(
      R"({"id":null,"mode":null,"name":"a","schedule":"s","enabled":false,"projects":[],)"
      R"("timeout_min":0,"body":""})"));
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_EQ(nulls->id, "");
  EXPECT_EQ(nulls->mode, "confirm");

  // to_json also emits "version":"", which the reader has to accept.
  const auto full = ws::task_from_json(ws::to_json(*t));
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, *t);
}

TEST(TaskJson, MissingKeysAndWrongTypesGiveAnErrorNamingTheKey) {
  const Json good =
      Json::parse(R"({"id":"t-1","name":"a","schedule":"","enabled":true,"projects":[],)"
                  R"("timeout_min":60,"mode":"auto","body":""})");
  struct Case {
    const char* key;
    Json value;  // null here removes the key
  } cases[] = {
      {"name", nullptr},
      {"schedule", nullptr},
      {"enabled", nullptr},
      {"projects", nullptr},
      {"timeout_min", nullptr},
      {"body", nullptr},
      {"id", 5},
      {"name", Json::array()},
      {"enabled", "true"},
      {"enabled", 1},
      {"projects", "p-1"},
      {"projects", Json::array({"p-1", 2})},
      {"timeout_min", -1},
      {"timeout_min", 1.5},
      {"timeout_min", "60"},
      {"mode", false},
      {"body", Json::object()},
  };
  for (const auto& c : cases) {
    // A fresh copy leaves one fault per case, so the key in the error cannot stem from an earlier
    // case.
    Json j = good;
    if (c.value.is_null())
      j.erase(c.key);
    else
      j[c.key] = c.value;
    const auto t = ws::task_from_json(j);
    ASSERT_FALSE(t) << c.key << " " << c.value.dump();
    EXPECT_NE(t.error().find(std::string("\"") + c.key + "\""), std::string::npos) << t.error();
  }
  // An array and a null have no key to name, so just the refusal is checked.
  EXPECT_FALSE(ws::task_from_json(Json::array()));
  EXPECT_FALSE(ws::task_from_json(Json()));
}

}  // namespace
