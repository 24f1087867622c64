// The agent's lines that tell what a run cost and why it ended, as the CLI
// writes them: the result line's accounting, usage-limit events, API retries
// and the init line, and that cheap kinds of lines stay cheap.
#include <gtest/gtest.h>

#include <string>

#include "i18n/i18n.hpp"
#include "stream/stream.hpp"
#include "stream/stream_fields.hpp"

namespace {

using run::parse_line;

// Token counts are summed over the entries of modelUsage, not taken from the usage object, which
// here covers only the first model. Input is 30 + 7 = 37, output 15 + 2 = 17, cache reads 800 + 0
// and cache creation 1200 + 0. The cost expected is the figure in total_cost_usd.
TEST(AgentNotices, ResultLineCarriesAccountingSummedOverModels) {
  const std::string line =
      R"({"type":"result","subtype":"success","is_error":false,"duration_ms":5123,)"
      R"("duration_api_ms":4012,"num_turns":3,"result":"  done  ","stop_reason":"end_turn",)"
      R"("session_id":"7c1e2f9a-0b3d-4c5e-8f61-2a4b6c8d0e1f","total_cost_usd":0.04213,)"
      R"("usage":{"input_tokens":30,"cache_creation_input_tokens":1200,"cache_read_input_tokens":800,"output_tokens":15},)"
      R"("modelUsage":{"claude-sonnet-4-5":{"inputTokens":30,"outputTokens":15,"cacheReadInputTokens":800,)"
      R"("cacheCreationInputTokens":1200,"webSearchRequests":0,"costUSD":0.04,"contextWindow":200000},)"
      R"("claude-haiku-4-5":{"inputTokens":7,"outputTokens":2,"cacheReadInputTokens":0,)"
      R"("cacheCreationInputTokens":0,"costUSD":0.00213}},"permission_denials":[],)"
      R"("terminal_reason":"completed","uuid":"0f9e"})";
  const run::LineEvents ev = parse_line(line);
  // This has to be an ASSERT, since the lines below dereference the result and must not run when
  // there is none.
  ASSERT_TRUE(ev.result);
  EXPECT_EQ(ev.result->text, "done");
  EXPECT_FALSE(ev.result->is_error);
  EXPECT_EQ(ev.result->subtype, "success");
  EXPECT_EQ(ev.result->terminal_reason, "completed");
  EXPECT_EQ(ev.result->cost_usd, 0.04213);
  // The order in Tokens is input, output, cache read, cache creation. The line's usage object has
  // the two cache counts the other way round, so a swap would show here as 1200 and 800.
  EXPECT_EQ(ev.result->tokens, (run::Tokens{37, 17, 800, 1200}));
  EXPECT_EQ(ev.result->turns, 3);
  EXPECT_EQ(ev.result->session, "7c1e2f9a-0b3d-4c5e-8f61-2a4b6c8d0e1f");
  // The line has no api_error_status, and that must read as an empty optional rather than as
  // status 0.
  EXPECT_FALSE(ev.result->api_error_status);
  EXPECT_TRUE(ev.progress);
}

// One result line and the error fields expected from it. An absent or unusable status is nullopt,
// while an absent type or subtype is an empty string.
struct ErrorCase {
  const char* what;
  std::string line;
  std::optional<int64_t> status;
  std::string type;
  std::string subtype;
};

// The first three rows pair is_error true with subtype "success", so the subtype alone can't tell
// whether a run failed. The budget row is the reverse: its subtype names the cause, and there is
// no API status or type at all.
TEST(AgentNotices, ErrorResultsNameTheirApiError) {
  const ErrorCase cases[] = {
      {"usage limit (429)",
       R"({"type":"result","subtype":"success","is_error":true,"result":"API Error: Request rejected (429) · rate limited",)"
       R"("api_error_status":429,"api_error_type":"rate_limit_error","terminal_reason":"api_error","total_cost_usd":0,"num_turns":1,"session_id":"s1"})",
       429, "rate_limit_error", "success"},
      {"sign-in refused (401)",
       R"({"type":"result","subtype":"success","is_error":true,"result":"Failed to authenticate. API Error: 401",)"
       R"("api_error_status":401,"api_error_type":"authentication_error","terminal_reason":"api_error","session_id":"s2"})",
       401, "authentication_error", "success"},
      {"overloaded after retries (529)",
       R"({"type":"result","subtype":"success","is_error":true,"result":"API Error: 529 overloaded",)"
       R"("api_error_status":529,"api_error_type":"overloaded_error","session_id":"s3"})",
       529, "overloaded_error", "success"},
      {"per-run budget spent",
       R"({"type":"result","subtype":"error_max_budget_usd","is_error":true,"total_cost_usd":0.51,"session_id":"s4"})",
       std::nullopt, "", "error_max_budget_usd"},
      {"status of the wrong kind is none",
       R"({"type":"result","is_error":true,"result":"x","api_error_status":"429"})", std::nullopt,
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run::LineEvents ev = parse_line(c.line);
    // A failed ASSERT leaves the whole test, so rows after a line without a result are not tried.
    // The EXPECTs below let the loop go on.
    ASSERT_TRUE(ev.result);
    EXPECT_TRUE(ev.result->is_error);
    // The status must be a JSON number. The last row gives it as the string "429", which is
    // expected to count as absent and not to be converted.
    EXPECT_EQ(ev.result->api_error_status, c.status);
    EXPECT_EQ(ev.result->api_error_type, c.type);
    EXPECT_EQ(ev.result->subtype, c.subtype);
  }
}

// A usage-limit event fills rate_limit and nothing else that is checked here: it adds no step and
// is no progress, so a run that only receives such events does not look as if it were moving.
TEST(AgentNotices, RateLimitEventsAreRead) {
  struct Case {
    const char* what;
    std::string line;
    // There are two levels of absence. Without rate_limit_info, or on a line that is not valid
    // JSON, the outer optional is empty; with the info but without resetsAt, a RateLimit is
    // present and only its reset time is empty.
    std::optional<run::RateLimit> expected;
  };
  const Case cases[] = {
      {"rejected with reset",
       R"({"type":"rate_limit_event","rate_limit_info":{"status":"rejected","resetsAt":1765724400,)"
       R"("rateLimitType":"five_hour","overageStatus":"rejected"},"uuid":"a","session_id":"b"})",
       run::RateLimit{"rejected", 1765724400, "five_hour"}},
      {"warning without reset",
       R"({"type":"rate_limit_event","rate_limit_info":{"status":"allowed_warning","rateLimitType":"seven_day"}})",
       run::RateLimit{"allowed_warning", std::nullopt, "seven_day"}},
      {"no info", R"({"type":"rate_limit_event"})", std::nullopt},
      {"not JSON", R"({"type":"rate_limit_event",)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run::LineEvents ev = parse_line(c.line);
    EXPECT_EQ(ev.rate_limit, c.expected);
    EXPECT_FALSE(ev.progress);
    EXPECT_TRUE(ev.steps.empty());
  }
}

// A retry line gives both the structured retry and one readable step. The rows cover four
// wordings: overloaded for 529, a refused sign-in for 401, "not answering" when error_status is
// null, and the bare number for another status such as 503.
TEST(AgentNotices, ApiRetriesBecomeStepsThatAreNoProgress) {
  struct Case {
    const char* what;
    std::string line;
    run::ApiRetry retry;
    std::string step;
  };
  const Case cases[] = {
      {"overloaded",
       R"({"type":"system","subtype":"api_retry","attempt":3,"max_retries":10,"retry_delay_ms":2257,)"
       R"("error_status":529,"error":"overloaded","session_id":"x","uuid":"y"})",
       {3, 10, 529, "overloaded"},
       "API overloaded, retry 3 of 10"},
      {"sign-in refused",
       R"({"type":"system","subtype":"api_retry","attempt":1,"max_retries":10,"error_status":401,"error":"authentication_failed"})",
       {1, 10, 401, "authentication_failed"},
       "API refused the sign-in, retry 1 of 10"},
      {"silent stream",
       R"({"type":"system","subtype":"api_retry","attempt":1,"max_retries":9,"error_status":null,"error":"unknown"})",
       {1, 9, std::nullopt, "unknown"},
       "API not answering, retry 1 of 9"},
      {"server error",
       R"({"type":"system","subtype":"api_retry","attempt":2,"max_retries":10,"error_status":503,"error":"server_error"})",
       {2, 10, 503, "server_error"},
       "API error (503), retry 2 of 10"},
  };
  // The step text is already worded when parse_line returns, so the language has to be chosen
  // before the loop for the English texts to match.
  i18n::set("en");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run::LineEvents ev = parse_line(c.line);
    EXPECT_EQ(ev.retry, c.retry);
    // Exactly one step is required before steps[0] is read; an empty vector must not be indexed.
    ASSERT_EQ(ev.steps.size(), 1u);
    EXPECT_EQ(ev.steps[0].kind, "say");
    EXPECT_EQ(ev.steps[0].text, c.step);
    // The line makes a visible step and yet is no progress, so having steps can't stand in for the
    // progress flag.
    EXPECT_FALSE(ev.progress);
  }
  // The language setting outlives this test, so leaving "en" in place could change the texts seen
  // by tests that run later in the same process.
  i18n::set("zh");
}

// The value of apiKeySource is passed on as written. "none" is therefore a real value, distinct
// from the empty optional that an init line without the member gives.
TEST(AgentNotices, InitLineTellsHowTheAgentSignedIn) {
  EXPECT_EQ(parse_line(R"({"type":"system","subtype":"init","cwd":"/ws","session_id":"s",)"
                       R"("tools":["Bash"],"model":"claude-sonnet-4-5","apiKeySource":"none"})")
                .api_key_source,
            "none");
  EXPECT_EQ(parse_line(R"({"type":"system","subtype":"init","apiKeySource":"ANTHROPIC_API_KEY"})")
                .api_key_source,
            "ANTHROPIC_API_KEY");
  EXPECT_FALSE(parse_line(R"({"type":"system","subtype":"init"})").api_key_source);
  // Being a system line is not enough to be a retry: another subtype leaves retry empty.
  EXPECT_FALSE(parse_line(R"({"type":"system","subtype":"hook_response"})").retry);
}

TEST(AgentNotices, ProgressIsAnswersToolResultsAndTheResult) {
  // The kind of line decides, not what it holds: an answer with an empty content array, which
  // makes no step, still counts as progress.
  EXPECT_TRUE(parse_line(R"({"type":"assistant","message":{"content":[]}})").progress);
  EXPECT_TRUE(
      parse_line(R"({"type":"user","message":{"content":[{"type":"tool_result","content":"ok"}]}})")
          .progress);
  EXPECT_TRUE(parse_line(R"({"type":"result","result":"x"})").progress);
  EXPECT_TRUE(parse_line(R"({"type":"us\u0065r"})").progress) << "escaped type: read whole";
  EXPECT_FALSE(parse_line(R"({"type":"system","subtype":"status"})").progress);
  // Streaming events and status lines may arrive while no answer is completed, so neither counts.
  EXPECT_FALSE(parse_line(R"({"type":"stream_event"})").progress);
  EXPECT_FALSE(parse_line("npm WARN deprecated").progress) << "not JSON";
}

// line_kind must find the type member of the outermost object only. In the first two rows a nested
// message has a type of its own, once after and once before the real one, and neither may be
// picked up. A type that isn't a string, or a line that is an array, gives none.
TEST(AgentNotices, LineKindIsTheTopLevelType) {
  using run::LineKind;
  // The last row must give unsure, not none: the escaped value does name a known kind, and a
  // caller that took it for none would drop a user line.
  const std::pair<std::string, LineKind> cases[] = {
      {R"({"type":"user","message":{"type":"assistant"}})", LineKind::user},
      {R"({"message":{"type":"result"},"type":"assistant"})", LineKind::assistant},
      {R"({"type":"rate_limit_event"})", LineKind::rate_limit},
      {R"({"type":"system","subtype":"api_retry"})", LineKind::system},
      {R"({"type":"result"})", LineKind::result},
      {R"({"type":"other"})", LineKind::none},
      {R"({"type":1})", LineKind::none},
      {R"(["type","user"])", LineKind::none},
      {R"({"type":"us\u0065r"})", LineKind::unsure},
  };
  for (const auto& [line, kind] : cases) EXPECT_EQ(run::line_kind(line), kind) << line;
}

}  // namespace
