#pragma once
// The one entry of the page's commands: a command name and a JSON object of
// arguments in, one JSON answer out. The desktop shell and the web mode both
// hand every call to this dispatcher and know nothing of what a command does.
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace app {

/// How a command call ended.
struct Answer {
  enum class Kind {
    ok,           // `json` is the command's result
    rejected,     // `json` is a JSON string: the command's own (translated) message
    bad_request,  // `json` is a JSON string: the shell's error text (unknown name, bad arguments)
  };
  Kind kind = Kind::ok;
  std::string json;      // compact JSON text; key order as the command produced it
  std::string digest{};  // util::digest(json) when the command kept it; empty: not known
};

/// Receives the answer of one call. For `decide` and `discuss` it is called
/// later, from a background thread; for every other command before `dispatch`
/// returns. Called exactly once per call.
using Reply = std::function<void(Answer)>;

/// Runs the command `name` (matched exactly) with `args`, the JSON text of the
/// argument object. A name not in the table, text that is not a JSON object, a
/// missing required key or a value of the wrong type answer `bad_request`
/// naming the command (and the key) without starting the command's work.
void dispatch(const App& app, std::string_view name, std::string_view args, const Reply& reply);

}  // namespace app
