#pragma once
// The table the build generates from the files of page/ (tools/embed.cpp).
#include <string_view>
#include <vector>

namespace shell {

struct EmbeddedFile {
  std::string_view path;
  std::string_view data;
};

/// Every embedded file, in the order the build listed them.
const std::vector<EmbeddedFile>& embedded_files();

}  // namespace shell
