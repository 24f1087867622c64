#include "shell/link.hpp"

#include <optional>

namespace shell {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool same_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

struct Parts {
  std::string_view scheme;
  std::string_view authority;  // between "//" and the path, query or fragment
};

// Splits "scheme://authority..." as RFC 3986 does; none when `uri` has no
// scheme, no authority, or bytes no address may hold unescaped.
std::optional<Parts> split(std::string_view uri) {
  for (unsigned char c : uri) {
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  }
  const size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(uri[0])) return std::nullopt;
  const std::string_view scheme = uri.substr(0, colon);
  for (char c : scheme) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  std::string_view rest = uri.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  return Parts{scheme, rest.substr(0, rest.find_first_of("/?#"))};
}

// The host of an authority: user information and port removed.
std::string_view host_of(std::string_view authority) {
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (!authority.empty() && authority[0] == '[') {  // an IPv6 literal keeps its colons
    const size_t end = authority.find(']');
    return end == std::string_view::npos ? std::string_view() : authority.substr(0, end + 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

LinkKind link_kind(std::string_view uri) {
  const auto parts = split(uri);
  if (!parts) return LinkKind::other;
  if (same_ascii(parts->scheme, APP_SCHEME)) {
    // The page's own host exactly: no user information, no port.
    return same_ascii(parts->authority, APP_HOST) ? LinkKind::app : LinkKind::other;
  }
  if (same_ascii(parts->scheme, "http") || same_ascii(parts->scheme, "https")) {
    return host_of(parts->authority).empty() ? LinkKind::other : LinkKind::web;
  }
  return LinkKind::other;
}

}  // namespace shell
