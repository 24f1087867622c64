// How an agent's ending becomes the run's status: usage limits, sign-in
// failures, stalls, the per-run budget and a result the agent outstayed.
#include "run/ending.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "i18n/i18n.hpp"

namespace {

using run::Observed;
using run::StopReason;

// The subtype is left unset here; the budget cases fill it in afterwards, because there it is the
// subtype and not the text that tells the ending.
run::AgentResult error_result(std::string text, std::optional<int64_t> status = std::nullopt,
                              std::string type = "") {
  run::AgentResult r;
  r.text = std::move(text);
  r.is_error = true;
  r.api_error_status = status;
  r.api_error_type = std::move(type);
  return r;
}

// The exit code defaults to 1 to go with error results. Pass 0 for an agent that ended well, or
// nullopt for one that left no exit code, as in the lingering case.
Observed with_result(run::AgentResult r, std::optional<int> exit_code = 1) {
  Observed seen;
  seen.result = std::move(r);
  seen.exit_code = exit_code;
  return seen;
}

// One row: the observed ending and the status it must get. `what` only labels a failure.
struct StatusCase {
  const char* what;
  Observed seen;
  std::string status;
};

// Each kind of evidence is tried alone where possible: an event, an API status, a text or a line
// on stderr. The last two rows are the counterweight, where the same evidence beside a successful
// result must not change "ok".
TEST(Classify, StatusesOfTheAgentsEndings) {
  i18n::set("zh");
  Observed rejected = with_result(error_result("You've hit your limit · resets 3pm"));
  rejected.rejected = run::RateLimit{"rejected", 1765724400, "five_hour"};
  Observed stalled;
  stalled.stop = StopReason::stalled;
  stalled.stall_min = 15;
  run::AgentResult fine;
  fine.text = "done";
  // The agent gave a good result but had to be ended, so there is no exit code. The result
  // decides, not the stop.
  Observed lingered = with_result(fine, std::nullopt);
  lingered.stop = StopReason::after_result;
  run::AgentResult budget = error_result("");
  budget.subtype = "error_max_budget_usd";
  // Holds the very words of a real limit message, but the result is not marked as an error, so the
  // text must not be searched for them.
  run::AgentResult chatty;
  chatty.text = "Fixed the banner that says: You've hit your limit · resets 3pm";
  // A rejection was seen on the way, yet the agent finished with exit code 0: the later success
  // outweighs it.
  Observed got_past = with_result(fine, 0);
  got_past.rejected = run::RateLimit{"rejected", 1765724400, "five_hour"};
  // There is no result at all here, so the sign-in failure can be recognised only from stderr.
  Observed not_logged_in;
  not_logged_in.exit_code = 1;
  not_logged_in.stderr_tail = {"Invalid API key · Please run /login"};
  // A 529 is the server's trouble and not the account's limit: it must come out as "failed", which
  // leaves it to the retries and starts no usage hold.
  Observed overloaded = with_result(error_result("API Error: 529", 529, "overloaded_error"));
  overloaded.last_retry = run::ApiRetry{10, 10, 529, "overloaded"};

  const StatusCase cases[] = {
      {"rate_limit_event rejected", rejected, "limited"},
      {"429 rate_limit_error",
       with_result(error_result("API Error: Request rejected (429)", 429, "rate_limit_error")),
       "limited"},
      {"limit text, new", with_result(error_result("You've hit your limit · resets 3pm")),
       "limited"},
      {"limit text, old", with_result(error_result("Claude AI usage limit reached|1765724400")),
       "limited"},
      {"401", with_result(error_result("Failed to authenticate", 401, "authentication_error")),
       "signin"},
      {"not logged in, text", with_result(error_result("Not logged in · Please run /login")),
       "signin"},
      {"not logged in, stderr only", not_logged_in, "signin"},
      {"overloaded after retries", overloaded, "failed"},
      {"stalled", stalled, "stalled"},
      {"result then lingering", lingered, "ok"},
      {"per-run budget", with_result(budget), "failed"},
      {"a limit word in a successful answer", with_result(chatty, 0), "ok"},
      {"a refusal the agent got past", got_past, "ok"},
  };
  // The time given lies 24400 seconds before the reset of 1765724400, so the reset is still ahead
  // in the cases that name it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run::classify(c.seen, 1765700000).status, c.status);
  }
}

// The summary shows the reset as a local clock time, so the zone is fixed first; otherwise "15:00"
// would depend on the machine.
TEST(Classify, SummariesNameTheStallTheBudgetAndTheReset) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  i18n::set("en");
  Observed stalled;
  stalled.stop = StopReason::stalled;
  stalled.stall_min = 15;
  EXPECT_EQ(run::classify(stalled, 0).summary,
            "No progress and almost no processor use for 15 min, so it was ended (the API "
            "may not be answering)");

  run::AgentResult budget = error_result("");
  budget.subtype = "error_max_budget_usd";
  Observed capped = with_result(budget);
  // The cap of 0.5 must appear with two decimals, as $0.50.
  capped.run_budget_usd = 0.5;
  EXPECT_EQ(run::classify(capped, 0).summary, "Ended at the per-run cost cap of $0.50");

  // The error text names no time, so the reset can come only from the event.
  Observed rejected = with_result(error_result("limited"));
  rejected.rejected = run::RateLimit{"rejected", 1765724400, "five_hour"};  // 15:00 UTC
  const run::Ending limited = run::classify(rejected, 1765700000);
  EXPECT_EQ(limited.resets_at, 1765724400);
  EXPECT_EQ(limited.summary, "Usage limit reached; it resets at 15:00");

  // A reset already past names none.
  EXPECT_FALSE(run::classify(rejected, 1765724401).resets_at);
  // The language outlasts the test, so it is put back for those that follow.
  i18n::set("zh");
}

// A source is the Chinese key with its variables, from which the summary can be made again in
// another language. The agent's own words have no such key, so their source stays empty.
TEST(Classify, OwnSummariesKeepTheirChineseSourceTheAgentsDoNot) {
  i18n::set("en");
  Observed stalled;
  stalled.stop = StopReason::stalled;
  stalled.stall_min = 15;
  Observed stopped;
  stopped.stop = StopReason::stopped;
  Observed timed_out;
  timed_out.stop = StopReason::timeout;
  timed_out.timeout_min = 30;
  // Neither a stop reason nor a result is set, which leaves the exit code and the last stderr line
  // to explain the ending; both become variables of the source.
  Observed crashed;
  crashed.exit_code = 3;
  crashed.stderr_tail = {"boom"};
  run::AgentResult answer;
  answer.text = "Fixed it";
  struct Case {
    const char* what;
    Observed seen;
    run::Source source;
  };
  const Case cases[] = {
      {"stall",
       stalled,
       {"{n} 分钟没有进展也几乎不占处理器，已结束（API 可能没有回应）", {{"n", "15"}}}},
      {"stop", stopped, {"已手动停止", {}}},
      {"time limit", timed_out, {"超过 {n} 分钟，已结束", {{"n", "30"}}}},
      {"exit code",
       crashed,
       {"Claude Code 异常退出（退出码 {code}）：{x}", {{"code", "3"}, {"x", "boom"}}}},
      {"the agent's answer", with_result(answer, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const run::Ending e = run::classify(c.seen, 0);
    EXPECT_EQ(e.source, c.source);
    // The summary is the source translated now, so nothing is lost for a page in this language.
    if (!c.source.key.empty()) {
      EXPECT_EQ(e.summary, i18n::trf(c.source.key, c.source.vars));
    }
  }
  i18n::set("zh");
}

// With "none" as the key source the cost is flagged as an estimate, but the amount itself is kept
// unchanged. Naming a key source clears the flag on otherwise equal input.
TEST(Classify, EstimateWhenSignedInWithASubscription) {
  run::AgentResult r;
  r.text = "ok";
  r.cost_usd = 0.42;
  Observed seen = with_result(r, 0);
  seen.api_key_source = "none";
  const run::Ending e = run::classify(seen, 0);
  EXPECT_TRUE(e.estimate);
  ASSERT_TRUE(e.result);
  EXPECT_EQ(e.result->cost_usd, 0.42);
  seen.api_key_source = "ANTHROPIC_API_KEY";
  EXPECT_FALSE(run::classify(seen, 0).estimate);
}

// A clock time without a date means its next occurrence after the given moment. From 09:00, 3pm is
// 6 hours ahead, but 8am has passed and falls on the next day, 23 hours ahead; 12am is midnight,
// 15 hours ahead. A number after the bar is taken as it is, and impossible hours such as 13pm or
// 25:00 give no reset.
TEST(ResetFromText, NamesTheNextSuchTime) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const int64_t nine_am = 1765702800;  // 2025-12-14 09:00 UTC
  struct Case {
    const char* text;
    std::optional<int64_t> reset;
  };
  const Case cases[] = {
      {"You've hit your limit · resets 3pm", nine_am + 6 * 3600},
      {"You've hit your limit · resets 3:30pm (UTC)", nine_am + 6 * 3600 + 1800},
      {"You've hit your limit · resets 8am", nine_am + 23 * 3600},
      {"limit resets 12am", nine_am + 15 * 3600},
      {"resets 15:00", nine_am + 6 * 3600},
      {"Claude AI usage limit reached|1765724400", 1765724400},
      {"You've hit your limit", std::nullopt},
      {"resets 13pm", std::nullopt},
      {"resets 25:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(run::reset_from_text(c.text, nine_am), c.reset) << c.text;
}

}  // namespace
