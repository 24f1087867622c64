// Where a web-view address may lead: the window keeps only its own pages and
// hands only web links to the browser, decided on the parsed address.
#include "shell/link.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::LinkKind;

TEST(Link, AddressesAreJudgedBySchemeAndHostNotByPrefix) {
  const struct {
    // A std::string with an explicit length keeps the row with an embedded NUL whole: 20
    // characters of address, the NUL and the "x" make 22. As a plain C string it would end at the
    // NUL and look like an ordinary web link.
    std::string uri;
    LinkKind kind;
  } cases[] = {
      {"ferrule://app/index.html", LinkKind::app},
      {"ferrule://app/", LinkKind::app},
      {"ferrule://app", LinkKind::app},
      {"FERRULE://APP/index.html", LinkKind::app},
      {"ferrule://app/index.html?x=1#top", LinkKind::app},
      // Prefix look-alikes of the app's own address go nowhere.
      {"ferrule://app.evil.example/index.html", LinkKind::other},
      {"ferrule://app@evil/index.html", LinkKind::other},
      {"ferrule://app:80/index.html", LinkKind::other},
      {"ferrule://evil/ferrule://app/", LinkKind::other},
      {"ferrule:app/index.html", LinkKind::other},
      {"ferrule:/app/index.html", LinkKind::other},
      {"http://example.com/ferrule://app/", LinkKind::web},
      // Web links.
      {"http://example.com", LinkKind::web},
      {"https://example.com/a?b#c", LinkKind::web},
      {"HTTPS://Example.com/", LinkKind::web},
      {"https://user@example.com:8443/x", LinkKind::web},
      {"http://[::1]:8080/", LinkKind::web},
      {"https://例子.测试/路径", LinkKind::web},
      // Anything else opens nothing.
      {"https://", LinkKind::other},
      {"https:///path", LinkKind::other},
      {"http://user@/", LinkKind::other},
      {"http:example.com", LinkKind::other},
      {"javascript:alert(1)", LinkKind::other},
      {"JavaScript://example.com/%0aalert(1)", LinkKind::other},
      {"file:///etc/passwd", LinkKind::other},
      {"data:text/html,<script>1</script>", LinkKind::other},
      {"about:blank", LinkKind::other},
      {"mailto:a@example.com", LinkKind::other},
      {"httpx://example.com", LinkKind::other},
      {"//example.com/", LinkKind::other},
      {"/index.html", LinkKind::other},
      {"", LinkKind::other},
      {" https://example.com", LinkKind::other},
      {"https://exa mple.com", LinkKind::other},
      {"https://example.com/\n", LinkKind::other},
      {std::string("https://example.com/\0x", 22), LinkKind::other},
      {"1http://example.com", LinkKind::other},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT, so one run reports every address that is misjudged.
    EXPECT_EQ(shell::link_kind(c.uri), c.kind) << c.uri;
  }
}

}  // namespace
