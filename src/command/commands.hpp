#pragma once
// The table of the page's commands: each command's name, where it runs, and
// how its arguments are decoded into the work it does.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "command/args.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace app::command {

/// An answer made earlier and kept, so that asking again with nothing changed
/// costs neither building nor writing it out: its compact JSON text and digest.
struct Prepared {
  std::string json;
  std::string digest;  // util::digest(json)
};

/// What a command gives: a JSON value, or a prepared answer.
struct Output {
  Output(util::Json value) : json(std::move(value)) {}
  Output(std::shared_ptr<const Prepared> answer) : prepared(std::move(answer)) {}
  util::Json json;
  std::shared_ptr<const Prepared> prepared;  // when set, `json` is unused
};

/// A command's result, or its own (translated) message text.
using Outcome = util::Result<Output>;

/// The work of one call, its arguments already decoded.
using Work = std::function<Outcome()>;

enum class Runs {
  at_once,     // on the caller's thread, before the call is answered
  background,  // on a thread of its own; answered when it ends
};

struct Command {
  std::string_view name;
  Runs runs;
  /// Decodes the arguments (throwing BadArgs) and returns the work; starts nothing.
  Work (*decode)(const App& app, const Args& args);
};

/// The command with exactly this name, or nullptr.
const Command* find_command(std::string_view name);

/// Every command, in the table's order.
const std::vector<Command>& commands();

}  // namespace app::command
