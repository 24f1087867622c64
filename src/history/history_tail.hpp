#pragma once
// Reading the end of a file that only ever grows at its end (the run history),
// at a cost that depends on the part kept, not on the file's size.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace run {

/// Default ceiling on the bytes `read_last_lines` reads (64 MiB).
inline constexpr size_t TAIL_MAX_BYTES = size_t{64} << 20;

/// The last `count` lines of a regular file, oldest first, without their line
/// feeds. Lines are split at line feeds; a final line feed ends the last line and
/// does not start an empty one, and a last line without a line feed counts.
/// Reads backwards from the end in blocks and never more than `max_bytes`: when
/// the wanted lines do not fit, only the whole lines inside the last `max_bytes`
/// are returned (possibly none). Missing, unreadable or non-regular files (folders,
/// pipes) are errors with the system's text.
util::Result<std::vector<std::string>> read_last_lines(const std::filesystem::path& path,
                                                       size_t count,
                                                       size_t max_bytes = TAIL_MAX_BYTES);

}  // namespace run
