// The dispatcher: finds the command, decodes its arguments, then runs its work
// here or on a thread of its own, and answers exactly once.
#include "command/dispatch.hpp"

#include <exception>
#include <system_error>
#include <thread>

#include "command/commands.hpp"
#include "history/run.hpp"
#include "util/json_depth.hpp"

namespace app {

namespace {

using command::Outcome;
using command::Work;

Answer answer(Answer::Kind kind, const util::Json& json) {
  return Answer{kind, run::compact_json(json)};
}

Answer refused(const std::string& text) {
  return answer(Answer::Kind::bad_request, util::Json(text));
}

// Exceptions from inside the work (a file-system call that throws, memory)
// become the command's rejection, so every call is answered.
Answer finish(const Work& work) {
  try {
    Outcome out = work();
    if (!out) return answer(Answer::Kind::rejected, util::Json(out.error()));
    if (out->prepared) return Answer{Answer::Kind::ok, out->prepared->json, out->prepared->digest};
    return answer(Answer::Kind::ok, out->json);
  } catch (const std::exception& e) {
    return answer(Answer::Kind::rejected, util::Json(e.what()));
  }
}

// The argument object; a refusal text when `args` is not JSON, nests too deeply
// (the commands copy and write their arguments recursively) or is not an object.
util::Result<util::Json> parse_args(std::string_view name, std::string_view args) {
  if (!util::json_depth_within(args))
    return util::fail("invalid args for command `" + std::string(name) + "`: nested deeper than " +
                      std::to_string(util::MAX_JSON_DEPTH) + " levels");
  util::Json object = util::Json::parse(args, nullptr, false);
  if (object.is_discarded())
    return util::fail("invalid args for command `" + std::string(name) + "`: not JSON");
  if (!object.is_object())
    return util::fail("invalid args for command `" + std::string(name) +
                      "`: expected a JSON object");
  return object;
}

}  // namespace

void dispatch(const App& app, std::string_view name, std::string_view args, const Reply& reply) {
  const command::Command* cmd = command::find_command(name);
  if (cmd == nullptr) return reply(refused(command::unknown_command(name)));
  auto object = parse_args(name, args);
  if (!object) return reply(refused(object.error()));
  Work work;
  try {
    work = cmd->decode(app, command::Args(cmd->name, *object));
  } catch (const command::BadArgs& e) {
    return reply(refused(e.text));
  }
  if (cmd->runs == command::Runs::at_once) return reply(finish(work));
  try {
    std::thread([work = std::move(work), reply] { reply(finish(work)); }).detach();
  } catch (const std::system_error& e) {
    reply(answer(Answer::Kind::rejected, util::Json(e.what())));
  }
}

}  // namespace app
