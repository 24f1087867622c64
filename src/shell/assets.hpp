#pragma once
// The page's files, built into the executable: looked up by their path under
// page/ ("index.html", "vendor/marked.min.js").
#include <optional>
#include <string_view>

namespace shell {

/// One file of the embedded page.
struct Asset {
  std::string_view mime;  // e.g. "text/html; charset=utf-8"
  std::string_view data;  // lives as long as the process
};

/// The file at `path`, matched exactly after one leading "/" is dropped; the
/// empty path is "index.html". None for any other path.
std::optional<Asset> find_asset(std::string_view path);

/// The content type served for a file name, by its extension;
/// "application/octet-stream" for one not in the table.
std::string_view mime_type(std::string_view path);

}  // namespace shell
