/*
 * Opens, writes and drains raw TCP sockets on loopback for tests. The caller owns the descriptor
 * from connect_to until read_to_end, which closes it.
 */
#include "testkit/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testkit {

int connect_to(int port, const char* from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding first fixes the source address, so a test can appear as different loopback clients;
  // port 0 lets the kernel choose.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

size_t send_some(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the test
    // process.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool send_all(int fd, std::string_view data) { return send_some(fd, data) == data.size(); }

std::string read_to_end(int fd, int quiet_ms) {
  std::string got;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  // Starts above zero so that the loop is entered before anything has been received.
  ssize_t n = 1;
  while (n > 0 && ::poll(&p, 1, quiet_ms) > 0 && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
    got.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return got;
}

}  // namespace testkit
