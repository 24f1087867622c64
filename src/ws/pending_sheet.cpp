/*
 * Resolves a sheet kind to its folders and default options, finds the pending file behind a listed
 * name, and splits a sheet's text without losing a body that has no header.
 */
#include "ws/pending_sheet.hpp"

#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/layout.hpp"

namespace ws {

const SheetKind* sheet_kind(std::string_view kind) {
  static const SheetKind confirm{CONFIRM_PENDING_DIR, CONFIRM_DONE_DIR, {"同意做", "不做"}};
  static const SheetKind accept{ACCEPT_PENDING_DIR, ACCEPT_DONE_DIR, {"通过", "不通过"}};
  if (kind == "confirm") return &confirm;
  if (kind == "accept") return &accept;
  return nullptr;
}

std::optional<std::filesystem::path> pending_file(const std::filesystem::path& root,
                                                  std::string_view kind, std::string_view listed) {
  const SheetKind* folders = sheet_kind(kind);
  // The explicit length 2 keeps the NUL in the search set; a view made from the plain literal
  // would end before it.
  if (folders == nullptr || listed.empty() ||
      listed.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return std::nullopt;
  const std::filesystem::path folder = root / folders->pending;
  // An exact name wins at once, so look-alike names matter only when no entry has precisely these
  // bytes.
  if (util::entry_exists(folder / listed)) return folder / listed;
  std::optional<std::filesystem::path> found;
  for (const std::filesystem::path& file : md_files(folder)) {
    if (util::path_text(file.filename()) != listed) continue;
    if (found) return std::nullopt;  // two names read alike: which one was meant is unknown
    found = file;
  }
  return found;
}

Front split_sheet(std::string_view text) {
  Front front = split_front(text);
  if (front.header.empty()) {
    front.body = std::string(util::skip_boms(text));
  }
  return front;
}

}  // namespace ws
