#pragma once
// The two kinds of sheets the agent writes for the human, their folders, and
// how a sheet's text splits into header and body.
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

/// `split_front`, except that a header without any key leaves the whole text
/// (less leading byte-order marks) as the body, so nothing the agent wrote is dropped.
Front split_sheet(std::string_view text);

}  // namespace ws
