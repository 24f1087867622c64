#pragma once
// Where web mode listens and the token a caller must present. Both are read
// from the environment at start-up and checked before anything is served.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace shell {

/// The address when no display is available and WORKHAND_WEB is unset.
inline constexpr std::string_view DEFAULT_WEB_ADDRESS = "127.0.0.1:8765";

struct WebAddress {
  std::string host;   ///< as given, without brackets: "127.0.0.1", "::1", "localhost"
  uint16_t port = 0;  ///< 0 asks the system for a free port
};

/// True for "localhost" (any case), an IPv4 address in 127.0.0.0/8 in dotted
/// decimal, and the IPv6 loopback address.
bool is_loopback_host(std::string_view host);

/// Reads "HOST:PORT" ("[::1]:8080" for IPv6; a bare "::1:8080" splits at the
/// last colon). Error: a clear message when the text has no port, the port is
/// not a number up to 65535, or the host is not a loopback address.
util::Result<WebAddress> parse_web_address(std::string_view text);

/// The numeric address to bind for `host`: "localhost" binds 127.0.0.1, so a
/// hosts file cannot move the server off the loopback interface.
std::string bind_address(const WebAddress& address);

/// "HOST:PORT" as it appears in a URL and in the Host header ("[::1]:8080").
std::string authority(std::string_view host, uint16_t port);

/// The caller's token: `from_env` when it is not empty, else 32 random bytes in
/// lower-case hex. Error: a given token with characters other than letters,
/// digits, "-", ".", "_" and "~" (it travels in a URL and a header), or no
/// random source.
util::Result<std::string> web_token(std::string_view from_env);

/// Compares a presented secret with the expected one in time that depends only
/// on the expected one's length, so timing tells nothing about how much matched.
bool same_secret(std::string_view presented, std::string_view expected);

}  // namespace shell
