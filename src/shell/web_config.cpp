/*
 * Checks the settings web mode starts from and forms the strings derived from them. An address
 * text goes through parse_web_address(), which accepts loopback hosts only; bind_address() then
 * gives the form for the socket and authority() the form for URLs and the Host header. web_token()
 * checks a given token or draws a random one, and same_secret() compares what a caller presents
 * later. Bad settings come back as error results with a message, and no state is kept between
 * calls.
 */
#include "shell/web_config.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

#include "platform/platform.hpp"

namespace shell {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool url_safe(char c) {
  // The cast is needed because std::isalnum is undefined for a negative char, which a byte above
  // 0x7f can be.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (lower(host) == "localhost") return true;
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string h(host);
  in_addr v4{};
  // inet_pton takes only the four-part dotted form, never "127.1" or octal.
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

util::Result<WebAddress> parse_web_address(std::string_view text) {
  const std::string shown = "WORKHAND_WEB=\"" + std::string(text) + "\"";
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return util::fail(shown + ": expected HOST:PORT, e.g. 127.0.0.1:8765");
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  unsigned long value = 0;
  // The limit of five digits keeps std::stoul from throwing on overflow; 99999 still gets through
  // here and is refused by the range check below.
  const bool digits =
      !port.empty() && port.size() <= 5 &&
      std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) value = std::stoul(std::string(port));
  if (!digits || value > 65535)
    return util::fail(shown + ": the port must be a number from 0 to 65535");
  if (!is_loopback_host(host))
    return util::fail(shown +
                      ": web mode serves only this machine; the host must be a loopback "
                      "address (127.0.0.0/8, ::1 or localhost)");
  return WebAddress{std::string(host), static_cast<uint16_t>(value)};
}

std::string bind_address(const WebAddress& address) {
  return lower(address.host) == "localhost" ? "127.0.0.1" : address.host;
}

std::string authority(std::string_view host, uint16_t port) {
  const bool v6 = host.find(':') != std::string_view::npos;
  std::string out = v6 ? "[" + std::string(host) + "]" : std::string(host);
  return out + ":" + std::to_string(port);
}

util::Result<std::string> web_token(std::string_view from_env) {
  if (!from_env.empty()) {
    if (!std::all_of(from_env.begin(), from_env.end(), url_safe))
      return util::fail(
          "WORKHAND_WEB_TOKEN may hold only letters, digits, \"-\", \".\", \"_\" and \"~\"");
    return std::string(from_env);
  }
  unsigned char bytes[32];
  if (!platform::random_bytes(bytes, sizeof bytes))
    return util::fail("no secure random source for the web token");
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xa7 becomes "a7", so 32 bytes give 64 digits.
    out += HEX[b >> 4];
    out += HEX[b & 15];
  }
  return out;
}

bool same_secret(std::string_view presented, std::string_view expected) {
  // Every byte of the expected secret is compared whatever the presented one
  // holds; a length difference only sets the result.
  unsigned char diff = presented.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    const char p = i < presented.size() ? presented[i] : 0;
    // Differences are gathered with OR, so a later match cannot clear an earlier mismatch. Past
    // the end of a shorter presented value 0 stands in, which cannot turn the result true because
    // diff already started at 1.
    diff |= static_cast<unsigned char>(p ^ expected[i]);
  }
  return diff == 0;
}

}  // namespace shell
