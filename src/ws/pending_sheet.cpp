#include "ws/pending_sheet.hpp"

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

Front split_sheet(std::string_view text) {
  Front front = split_front(text);
  if (front.header.empty()) {
    front.body = std::string(util::skip_boms(text));
  }
  return front;
}

}  // namespace ws
