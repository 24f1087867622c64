#pragma once
// Where a web-view address leads, decided on the parsed address (scheme and
// host), never on a text prefix: the window shows only the application's own
// pages, and only web links may leave for the system's browser.
#include <string_view>

namespace shell {

/// The custom scheme and host that serve the embedded page.
inline constexpr std::string_view APP_SCHEME = "ferrule";
inline constexpr std::string_view APP_HOST = "app";
/// The address the window opens.
inline constexpr std::string_view APP_START = "ferrule://app/index.html";

enum class LinkKind {
  app,    // ferrule://app/... : the embedded page
  web,    // http:// or https:// with a host: may go to the system's URL opener
  other,  // anything else, including text that is no absolute address
};

/// Classifies `uri`. Scheme and host compare without regard to ASCII case; an
/// address with user information, a port on the app host, spaces or control
/// characters is `other`.
LinkKind link_kind(std::string_view uri);

}  // namespace shell
