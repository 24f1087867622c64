#include "ws/item_file.hpp"

#include "i18n/i18n.hpp"
#include "util/digest.hpp"
#include "util/files.hpp"

namespace ws {

namespace fs = std::filesystem;

std::string file_version(std::string_view text) { return util::digest(text); }

util::Status check_version(const std::optional<fs::path>& current, std::string_view version) {
  if (version.empty()) return {};
  const util::Result<std::string> text =
      current ? util::read_file(*current) : util::Result<std::string>(util::fail(""));
  if (!text || file_version(*text) != version)
    return util::fail(i18n::tr("文件在别处改过了，请重新载入"));
  return {};
}

util::Result<bool> put_item_file(const std::optional<fs::path>& current, const fs::path& target,
                                 std::string_view text) {
  if (current == target) {
    if (auto written = util::write_file_atomic(target, text); !written)
      return util::fail(written.error());
    return true;
  }
  // A new name: whatever stands there, even a file made a moment ago, stays.
  if (!current) return util::write_file_new(target, text);
  const util::Result<bool> moved = util::move_new(*current, target);
  if (!moved || !*moved) return moved;
  if (auto written = util::write_file_atomic(target, text); !written) {
    (void)util::move_new(target, *current);  // the old name back, as the caller knew it
    return util::fail(written.error());
  }
  return true;
}

}  // namespace ws
