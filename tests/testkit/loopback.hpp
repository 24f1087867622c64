#pragma once
// Raw TCP on loopback for the tests and benchmarks that speak HTTP byte by byte:
// the requests no polite client sends (slow, oversized, malformed).
#include <cstddef>
#include <string>
#include <string_view>

namespace testkit {

/// A TCP connection to 127.0.0.1:`port` from loopback address `from`; -1 when refused.
int connect_to(int port, const char* from = "127.0.0.1");

/// Sends what the kernel takes of `data`, stopping at the first refusal; the bytes sent.
size_t send_some(int fd, std::string_view data);

/// Sends all of `data`; false when the peer closed or reset the connection.
bool send_all(int fd, std::string_view data);

/// Reads until the peer ends or nothing arrives for `quiet_ms`; closes `fd`.
std::string read_to_end(int fd, int quiet_ms);

}  // namespace testkit
