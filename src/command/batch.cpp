/*
 * Reads a JSON array of calls, runs them and joins their answers into one JSON array. parse_batch
 * refuses the whole text when one call has the wrong form, so nothing of it is run. run_batch
 * shares one Gathering among the replies: each reply puts its answer in the slot of its call and
 * lowers `left` under the mutex, and the one that reaches zero has batch_text write the array for
 * `done`. Answers may come in any order; the slots keep the order of the calls.
 */
#include "command/batch.hpp"

#include <memory>
#include <mutex>

#include "history/run.hpp"
#include "util/digest.hpp"
#include "util/json.hpp"
#include "util/json_depth.hpp"

namespace app {

util::Result<std::vector<BatchCall>> parse_batch(std::string_view text) {
  // Each call's arguments may nest as deeply as those of a single command.
  if (!util::json_depth_within(text, util::MAX_JSON_DEPTH + 2))
    return util::fail("a batch's arguments nest deeper than " +
                      std::to_string(util::MAX_JSON_DEPTH) + " levels");
  // Text that is not JSON gives a discarded value instead of an exception; that is no array, so
  // the next check refuses it.
  const util::Json calls = util::Json::parse(text, nullptr, false);
  if (!calls.is_array() || calls.empty() || calls.size() > MAX_BATCH_CALLS)
    return util::fail("a batch is an array of 1 to " + std::to_string(MAX_BATCH_CALLS) + " calls");
  std::vector<BatchCall> out;
  for (const util::Json& call : calls) {
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string() ||
        (call.contains("args") && !call["args"].is_object()) ||
        (call.contains("seen") && !call["seen"].is_string()))
      return util::fail(
          "each call of a batch is {\"cmd\": text, \"args\": object, \"seen\": text}");
    out.push_back({call["cmd"].get<std::string>(),
                   call.contains("args")
                       ? call["args"].dump(-1, ' ', false, util::Json::error_handler_t::replace)
                       : "{}",
                   call.value("seen", "")});
  }
  return out;
}

int answer_status(const Answer& a) {
  switch (a.kind) {
    case Answer::Kind::ok:
      return 200;
    case Answer::Kind::rejected:
      return 422;
    case Answer::Kind::bad_request:
      break;
  }
  return 400;
}

namespace {

// The answers gathered so far; the last call to answer writes the batch out.
struct Gathering {
  std::vector<BatchCall> calls;
  std::vector<Answer> answers;
  size_t left;
  std::mutex mutex;
  std::function<void(std::string)> done;
};

std::string batch_text(const Gathering& g) {
  util::Json out = util::Json::array();
  for (size_t i = 0; i < g.calls.size(); ++i) {
    const Answer& a = g.answers[i];
    const int status = answer_status(a);
    // Only tells the page whether an answer changed since it last saw one; it guards nothing.
    const std::string etag = a.digest.empty() ? util::digest(a.json) : a.digest;
    util::Json item = {{"status", status}, {"etag", etag}};
    if (status != 200 || g.calls[i].seen != etag) item["body"] = a.json;
    out.push_back(std::move(item));
  }
  return run::compact_json(out);
}

}  // namespace

void run_batch(std::vector<BatchCall> calls, const RunCall& run,
               std::function<void(std::string)> done) {
  auto g = std::make_shared<Gathering>();
  // Sized before the first call runs, because a reply writes by index and may come while the loop
  // is still going.
  g->answers.resize(calls.size());
  g->left = calls.size();
  g->calls = std::move(calls);
  g->done = std::move(done);
  for (size_t i = 0; i < g->calls.size(); ++i) {
    run(g->calls[i].cmd, g->calls[i].args, [g, i](Answer a) {
      {
        const std::lock_guard lock(g->mutex);
        g->answers[i] = std::move(a);
        if (--g->left != 0) return;
      }
      // Runs after the lock's scope has ended, so the mutex is not held during `done`; no reply is
      // left to touch the answers.
      g->done(batch_text(*g));
    });
  }
}

}  // namespace app
