#pragma once
// Several calls in one message, as the page sends its refresh: each answer
// comes back with its digest, and as the digest alone when the page says it
// holds that answer already. Web mode's POST /batch and the desktop bridge
// both answer batches here, so the two carry the same form.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command/dispatch.hpp"
#include "util/result.hpp"

namespace app {

/// Calls in one batch at most.
inline constexpr size_t MAX_BATCH_CALLS = 16;

/// One call of a batch: the command's name, its arguments as the JSON text of
/// an object, and the digest of the answer the caller holds ("" for none).
struct BatchCall {
  std::string cmd;
  std::string args;
  std::string seen;
};

/// The calls of `text`, a JSON array of 1 to MAX_BATCH_CALLS objects
/// {"cmd": text, "args": object, "seen": text} ("args" and "seen" optional),
/// or the text saying why it is not one. Nothing runs for a refused batch.
util::Result<std::vector<BatchCall>> parse_batch(std::string_view text);

/// The status an answer carries (also web mode's HTTP status): 200 for a
/// result, 422 for the command's refusal, 400 for a bad call.
int answer_status(const Answer& a);

/// Runs one call and answers it through the Reply, now or later from any thread.
using RunCall = std::function<void(std::string_view cmd, std::string_view args, Reply reply)>;

/// Runs `calls` through `run`, one after the other in order, and once every
/// call has answered (possibly on another thread) hands `done` the batch's
/// answer: the compact JSON text of an array holding for each call
/// {"status", "etag", "body"}, "body" (the answer's text) left out when the
/// status is 200 and the etag equals the call's "seen".
void run_batch(std::vector<BatchCall> calls, const RunCall& run,
               std::function<void(std::string)> done);

}  // namespace app
