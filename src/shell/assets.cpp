/*
 * Serves the embedded page files by path, giving each the content type its extension calls for. A
 * lookup tidies the path, scans the build's table for an exact match and returns views into that
 * entry without copying.
 */
#include "shell/assets.hpp"

#include <algorithm>
#include <utility>

#include "shell/assets_table.hpp"

namespace shell {

std::string_view mime_type(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> TYPES[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [ext, type] : TYPES) {
    // The length test comes first because a shorter path would make the subtraction wrap around.
    // Case counts: ".PNG" gets the fallback type.
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  }
  return "application/octet-stream";
}

std::optional<Asset> find_asset(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const auto& files = embedded_files();
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const EmbeddedFile& f) { return f.path == path; });
  if (it == files.end()) return std::nullopt;
  // The type comes from the entry's own path, so "/" is served as HTML.
  return Asset{mime_type(it->path), it->data};
}

}  // namespace shell
