/*
 * Repairs, masks, logs and parses each line in that order, so log and events share the masked
 * text.
 */
#include "run/output_lines.hpp"

#include "util/text.hpp"

namespace run {

LineEvents OutputLines::take(std::string_view raw, util::AppendFile* log) {
  const std::string_view line = masker_.mask(util::valid_utf8(raw, repaired_), masked_);
  if (log != nullptr) (void)log->append(line, "\n");
  return parse_line(line, masker_);
}

}  // namespace run
