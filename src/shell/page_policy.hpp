#pragma once
// The security headers of every embedded page file, the same in the window
// and in web mode.
#include <string_view>

namespace shell {

/// Only the page's own scripts and styles (inline style attributes included,
/// which the page's rendering sets), its own images and data images; no
/// frames, plug-ins or remote connections.
inline constexpr std::string_view PAGE_CSP =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; frame-src 'none'; object-src 'none'; connect-src 'self'";

}  // namespace shell
