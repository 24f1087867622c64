// Web mode under hostile load, against the built executable on loopback: every
// refusal that can be made from a request's head is made before its body is
// read, bodies and headers are bounded while they arrive, slow and idle peers
// are cut off, and nesting is capped. Loops are bounded; the only waits are the
// generous PATIENCE and the server's own deadline.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "shell/web_ferrule.hpp"
#include "testkit/temp_dir.hpp"
#include "util/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace webtest;
using util::Json;

class WebLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home");
    ferrule_ = std::make_unique<WebFerrule>(
        dir_.path(), std::vector<std::string>{std::string("WORKHAND_WEB_TOKEN=") + TOKEN});
    port_ = parse_line(ferrule_->line()).port;
    ASSERT_NE(port_, 0) << "address line: " << ferrule_->line();
  }

  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
  static std::string auth() { return std::string("Authorization: Bearer ") + TOKEN + "\r\n"; }

  // A real request, answered while the others go on.
  int overview() {
    return raw_request(port_, "POST /api/overview HTTP/1.1\r\n" + host() + auth() +
                                  "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
  }

  // The real request again after connections were closed: they leave the
  // server's count once it sees them go, which may take a moment.
  int overview_once_freed() {
    int status = 0;
    for (int i = 0; i < 100 && status != 200; ++i) {
      status = overview();
      if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
  }

  // POST `path` with `body` and the token; the status and the answer's body.
  std::pair<int, std::string> post(const std::string& path, const std::string& body) {
    const int fd = connect_to(port_);
    if (fd < 0) return {0, ""};
    (void)send_all(fd, "POST " + path + " HTTP/1.1\r\n" + host() + auth() + "Content-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    std::string all;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    ssize_t n = 1;
    while (n > 0 && ::poll(&p, 1, 30000) > 0 && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
      all.append(buf, static_cast<size_t>(n));
    ::close(fd);
    const size_t start = all.find("\r\n\r\n");
    return {status_of(all), start == std::string::npos ? "" : all.substr(start + 4)};
  }

  testkit::TempDir dir_;
  std::unique_ptr<WebFerrule> ferrule_;
  int port_ = 0;
};

// Each request sends its head and announces a megabyte of body that never
// comes: the answer must arrive all the same, so nothing waited for the body.
TEST_F(WebLoad, RequestsRefusedByTheirHeadAreAnsweredBeforeTheBodyIsSent) {
  struct Case {
    std::string label;
    std::string head;
    int status;
  };
  const std::string body_of_a_megabyte = "Content-Length: 1000000\r\n";
  const std::vector<Case> cases = {
      {"wrong Host", "POST /api/overview HTTP/1.1\r\nHost: evil.example\r\n" + auth(), 403},
      {"foreign Origin",
       "POST /api/overview HTTP/1.1\r\n" + host() + auth() + "Origin: http://evil.example\r\n",
       403},
      {"no token", "POST /api/overview HTTP/1.1\r\n" + host(), 401},
      {"wrong token", "POST /batch HTTP/1.1\r\n" + host() + "Authorization: Bearer x\r\n", 401},
      {"gzip body",
       "POST /api/overview HTTP/1.1\r\n" + host() + auth() + "Content-Encoding: gzip\r\n", 415},
      {"deflate body, no token",
       "POST /signin HTTP/1.1\r\n" + host() + "Content-Encoding: deflate\r\n", 415},
      {"more than the cap",
       "POST /api/overview HTTP/1.1\r\n" + host() + auth() + "Content-Length: 2000000\r\n", 413},
  };
  for (const Case& c : cases) {
    const int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    const bool cap = c.head.find("Content-Length") != std::string::npos;
    ASSERT_TRUE(send_all(fd, c.head + (cap ? "" : body_of_a_megabyte) + "\r\n"));
    EXPECT_EQ(status_of(read_head(fd)), c.status) << c.label;
    ::close(fd);
  }
  EXPECT_EQ(overview(), 200);
}

// A chunked body over the cap gets 413; one without end is cut off, and the
// server's memory does not follow what the client sends.
TEST_F(WebLoad, ChunkedBodiesOverTheCapAreRefusedWithBoundedMemory) {
  EXPECT_EQ(overview(), 200);
  const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
  std::string two_mib;
  for (int i = 0; i < 32; ++i) two_mib += chunk;
  EXPECT_EQ(raw_request(port_, "POST /api/overview HTTP/1.1\r\n" + host() + auth() +
                                   "Transfer-Encoding: chunked\r\n\r\n" + two_mib + "0\r\n\r\n"),
            413);

  const long before = ferrule_->resident_kib();
  const int fd = connect_to(port_);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, "POST /api/overview HTTP/1.1\r\n" + host() + auth() +
                               "Transfer-Encoding: chunked\r\n\r\n"));
  std::string answer;
  size_t sent = 0;
  constexpr size_t MOST = 64 * 1024 * 1024;  // 64 times the cap
  while (sent < MOST) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) break;
    if (!send_all(fd, chunk)) break;
    sent += chunk.size();
  }
  answer = read_head(fd);
  ::close(fd);
  EXPECT_LT(sent, MOST) << "the server read on past the cap";
  if (!answer.empty()) {
    EXPECT_EQ(status_of(answer), 413) << answer;
  }
  const long grown = ferrule_->peak_kib() - before;
  EXPECT_LT(grown, 16 * 1024) << "KiB";
  EXPECT_EQ(overview(), 200);
}

TEST_F(WebLoad, HeaderFloodsAreRefusedWithBoundedMemory) {
  const long before = ferrule_->resident_kib();
  std::string many_lines;
  for (int i = 0; i < 200; ++i) many_lines += "X-Filler-" + std::to_string(i) + ": x\r\n";
  struct Case {
    std::string label;
    std::string headers;
  };
  const std::vector<Case> cases = {
      {"200 short lines", many_lines},
      {"one line of 256 KiB", "X-Filler: " + std::string(256 * 1024, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    const int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    (void)send_all(fd, "GET / HTTP/1.1\r\n" + host() + c.headers + "\r\n");
    const int status = status_of(read_head(fd));
    ::close(fd);
    EXPECT_TRUE(status == 431 || status == 413 || status == 0) << c.label << ": " << status;
    EXPECT_NE(status, 200) << c.label;
  }
  // Headers that never end: 64 MiB of them in 64 KiB writes, on one connection.
  const int fd = connect_to(port_);
  ASSERT_GE(fd, 0);
  size_t sent = 0;
  if (send_all(fd, "GET / HTTP/1.1\r\n" + host())) {
    const std::string lines = [] {
      std::string out;
      while (out.size() < 65536) out += "X-Filler: " + std::string(50, 'x') + "\r\n";
      return out;
    }();
    while (sent < 64u * 1024 * 1024 && send_all(fd, lines)) sent += lines.size();
  }
  ::close(fd);
  EXPECT_LT(sent, 64u * 1024 * 1024) << "the server read on";
  EXPECT_LT(ferrule_->peak_kib() - before, 16 * 1024) << "KiB";
  EXPECT_EQ(overview(), 200);
}

// Sixteen clients each send a header line a second and never finish: each is
// cut off after the server's deadline, and a real request is answered meanwhile.
TEST_F(WebLoad, SlowHeaderClientsAreCutOffWhileARealRequestIsAnswered) {
  constexpr int CLIENTS = 16;
  constexpr int MOST_LINES = 60;  // well past the deadline
  std::vector<int> fds;
  for (int i = 0; i < CLIENTS; ++i) {
    const int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, "GET / HTTP/1.1\r\n" + host()));
    fds.push_back(fd);
  }
  std::vector<bool> cut(CLIENTS, false);
  int lines = 0;
  int answered = 0;
  for (; lines < MOST_LINES && std::count(cut.begin(), cut.end(), false) > 0; ++lines) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < CLIENTS; ++i) {
      if (cut[i]) continue;
      pollfd p{fds[i], POLLIN, 0};
      char c;
      const bool ended = ::poll(&p, 1, 0) > 0 && ::recv(fds[i], &c, 1, MSG_DONTWAIT) <= 0;
      cut[i] = ended || !send_all(fds[i], "X-Slow-" + std::to_string(lines) + ": x\r\n");
    }
    if (lines == 2) answered = overview();
  }
  for (int fd : fds) ::close(fd);
  EXPECT_EQ(answered, 200) << "a real request while the slow clients held their connections";
  EXPECT_LT(lines, MOST_LINES) << "the slow clients were never cut off";
  EXPECT_EQ(overview(), 200);
}

// One peer address may hold only so many connections; the next one is closed
// at once, and once the peer lets go a request is served again.
TEST_F(WebLoad, OnePeerCanHoldOnlySoManyConnections) {
  constexpr int PER_PEER = 128;  // the server's cap
  std::vector<int> held;
  for (int i = 0; i < PER_PEER; ++i) {
    const int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    held.push_back(fd);
  }
  const int extra = connect_to(port_);
  ASSERT_GE(extra, 0);  // the kernel accepts; the server closes it
  (void)send_all(extra, "GET / HTTP/1.1\r\n" + host() + "\r\n");
  EXPECT_EQ(status_of(read_head(extra)), 0) << "the connection over the cap was served";
  ::close(extra);
  for (int fd : held) ::close(fd);
  EXPECT_EQ(overview_once_freed(), 200);
}

// All peers together may hold only so many connections: two addresses fill the
// count, and a third is closed at once.
TEST_F(WebLoad, AllPeersTogetherCanHoldOnlySoManyConnections) {
  constexpr int PER_PEER = 128;  // the server's caps: per address, and twice that in all
  std::vector<int> held;
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    for (int i = 0; i < PER_PEER; ++i) {
      const int fd = connect_to(port_, from);
      ASSERT_GE(fd, 0) << from;
      held.push_back(fd);
    }
  }
  const int extra = connect_to(port_, "127.0.0.4");
  ASSERT_GE(extra, 0);
  (void)send_all(extra, "GET / HTTP/1.1\r\n" + host() + "\r\n");
  EXPECT_EQ(status_of(read_head(extra)), 0) << "the connection over the total was served";
  ::close(extra);
  for (int fd : held) ::close(fd);
  EXPECT_EQ(overview_once_freed(), 200);
}

TEST_F(WebLoad, NestingIsCappedOnEveryPathIn) {
  auto nested = [](size_t depth) {  // {"a":[[...]]}, `depth` levels
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  const std::string deep = nested(100000);
  const auto direct = post("/api/overview", deep);
  EXPECT_EQ(direct.first, 400);
  EXPECT_EQ(direct.second,
            R"("invalid args for command `overview`: nested deeper than 64 levels")");
  const auto batch = post("/batch", R"([{"cmd":"overview","args":)" + deep + "}]");
  EXPECT_EQ(batch.first, 400);
  EXPECT_EQ(batch.second, R"("a batch's arguments nest deeper than 64 levels")");

  EXPECT_EQ(post("/api/overview", nested(64)).first, 200);
  const auto shallow = post("/batch", R"([{"cmd":"overview","args":)" + nested(64) + "}]");
  ASSERT_EQ(shallow.first, 200) << shallow.second;
  EXPECT_EQ(Json::parse(shallow.second)[0]["status"], 200) << shallow.second;
  EXPECT_EQ(post("/batch", R"([{"cmd":"overview","args":)" + nested(65) + "}]").first, 400);
}

}  // namespace
