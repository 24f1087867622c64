// Web mode's address, token and page-file rules.
#include "shell/web_config.hpp"

#include <gtest/gtest.h>

#include "shell/assets.hpp"

namespace {

// The whole 127.x.x.x range counts as loopback, but only with all four parts written, so "127.1"
// is refused. The port is what follows the last colon, which lets "::1:9000" work without
// brackets, and it must lie within 0 to 65535. Brackets are dropped from the host, while its
// letter case is kept.
TEST(WebAddress, OnlyLoopbackHostsWithAPortAreAccepted) {
  struct Case {
    std::string text;
    std::string host;  // empty: refused
    uint16_t port;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:8765", "127.0.0.1", 8765},
      {"127.255.3.4:0", "127.255.3.4", 0},
      {"localhost:80", "localhost", 80},
      {"LocalHost:80", "LocalHost", 80},
      {"[::1]:9000", "::1", 9000},
      {"::1:9000", "::1", 9000},
      {"0.0.0.0:8765", "", 0},
      {"128.0.0.1:8765", "", 0},
      {"192.168.1.2:8765", "", 0},
      {"[::]:8765", "", 0},
      {"[::ffff:127.0.0.1]:8765", "", 0},
      {"127.1:8765", "", 0},
      {"localhost.example.com:8765", "", 0},
      {"127.0.0.1", "", 0},
      {"127.0.0.1:", "", 0},
      {"127.0.0.1:65536", "", 0},
      {"127.0.0.1:-1", "", 0},
      {"127.0.0.1:80a", "", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const auto got = shell::parse_web_address(c.text);
    if (c.host.empty()) {
      ASSERT_FALSE(got.ok()) << c.text;
      // A refusal must quote the setting exactly as given, even when it is empty.
      EXPECT_NE(got.error().find("WORKHAND_WEB=\"" + c.text + "\""), std::string::npos)
          << got.error();
      // A refused address has no host or port to compare.
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
    EXPECT_EQ(got->host, c.host) << c.text;
    EXPECT_EQ(got->port, c.port) << c.text;
  }
  EXPECT_NE(shell::parse_web_address("0.0.0.0:1").error().find("loopback"), std::string::npos);
}

// Binding takes the bare IPv6 address, while an authority needs brackets to separate the address's
// own colons from the one before the port.
TEST(WebAddress, LocalhostBindsTheLoopbackAddressAndIPv6IsBracketed) {
  EXPECT_EQ(shell::bind_address({"localhost", 1}), "127.0.0.1");
  EXPECT_EQ(shell::bind_address({"::1", 1}), "::1");
  EXPECT_EQ(shell::authority("::1", 8080), "[::1]:8080");
  EXPECT_EQ(shell::authority("127.0.0.1", 8080), "127.0.0.1:8080");
}

TEST(WebToken, GivenTokenIsUsedAsIsAndUnsafeOnesAreRefused) {
  EXPECT_EQ(*shell::web_token("abc-DEF_1.2~3"), "abc-DEF_1.2~3");
  // Each of these holds something the token rule refuses: a space, "#", a line break, "%" or bytes
  // outside ASCII.
  for (const char* bad : {"a b", "a#b", "a\nb", "tok%20", "\xe4\xb8\xad"})
    EXPECT_FALSE(shell::web_token(bad).ok()) << bad;
  // An empty argument asks for a generated token: 64 lower-case hex digits, which is 256 bits. Two
  // calls must differ, so the value can't be fixed or cached.
  const std::string a = *shell::web_token("");
  const std::string b = *shell::web_token("");
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

// Prefixes in both directions must fail, so length counts as well as content. The last row passes
// an explicit length of 5 to keep its trailing NUL, which a C string would lose.
TEST(WebToken, SecretsMatchOnlyWhenEqual) {
  EXPECT_TRUE(shell::same_secret("abcd", "abcd"));
  EXPECT_FALSE(shell::same_secret("abce", "abcd"));
  EXPECT_FALSE(shell::same_secret("abc", "abcd"));
  EXPECT_FALSE(shell::same_secret("abcde", "abcd"));
  EXPECT_FALSE(shell::same_secret("", "abcd"));
  EXPECT_FALSE(shell::same_secret(std::string("abcd\0", 5), "abcd"));
}

TEST(PageAssets, EveryPageFileAndMarkedAreEmbeddedWithTheirTypes) {
  const auto index = shell::find_asset("/");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->mime, "text/html; charset=utf-8");
  EXPECT_EQ(shell::find_asset("index.html")->data, index->data);
  const auto marked = shell::find_asset("/vendor/marked.min.js");
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ(marked->mime, "text/javascript; charset=utf-8");
  EXPECT_NE(marked->data.find("marked"), std::string_view::npos);
  // Names match exactly apart from one optional leading slash: a second slash, another letter case
  // or a ".." step finds nothing.
  for (const char* absent :
       {"package.json", "package-lock.json", "node_modules/marked/marked.min.js", "/../index.html",
        "Index.html", "//index.html"})
    EXPECT_FALSE(shell::find_asset(absent).has_value()) << absent;
  EXPECT_EQ(shell::mime_type("logo.png"), "image/png");
  EXPECT_EQ(shell::mime_type("style.css"), "text/css; charset=utf-8");
  EXPECT_EQ(shell::mime_type("x.bin"), "application/octet-stream");
}

}  // namespace
