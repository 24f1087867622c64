#pragma once
// The two kinds of sheets the agent writes for the human, their folders, and
// how a sheet's text splits into header and body.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ws/front_matter.hpp"

namespace ws {

struct SheetKind {
  std::string_view pending;  ///< folder of sheets awaiting a decision, under the root
  std::string_view decided;  ///< folder of decided sheets, under the root
  std::vector<std::string> default_options;  ///< used when a sheet names no options
};

/// The folders and default options of "confirm" or "accept"; nullptr for any other kind.
const SheetKind* sheet_kind(std::string_view kind);

/// The file in the pending folder of `kind` that the listing names `listed`: the
/// file of exactly that name, else the one file whose name reads as `listed` once
/// its bytes that are not UTF-8 are replaced (as `list_pending` shows it). None when
/// there is no such file, several, or the kind is unknown.
std::optional<std::filesystem::path> pending_file(const std::filesystem::path& root,
                                                  std::string_view kind, std::string_view listed);

/// `split_front`, except that a header without any key leaves the whole text
/// (less leading byte-order marks) as the body, so nothing the agent wrote is dropped.
Front split_sheet(std::string_view text);

}  // namespace ws
