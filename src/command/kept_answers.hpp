#pragma once
// The answers the page polls every two seconds, kept as text with their digest
// while what they are made of is unchanged, so that such a poll builds nothing.
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/app.hpp"
#include "command/commands.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"
#include "ws/pending.hpp"

namespace app::command {

/// `list_tasks` at `now`.
std::shared_ptr<const Prepared> task_rows_answer(const App& app, util::Instant now);

/// `list_pending` of `kind` without bodies: each item as in the full listing,
/// less "body".
std::shared_ptr<const Prepared> pending_answer(const std::filesystem::path& root,
                                               std::string_view kind);

/// One item of the full listing: the sheet with its body shown as the page
/// shows it (lines only looking like the person's escaped) and "discussing".
util::Json pending_item(const std::filesystem::path& root, std::string_view kind,
                        const ws::Pending& sheet, bool discussing);

}  // namespace app::command
