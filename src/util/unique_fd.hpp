#pragma once
// A file descriptor that closes itself: move-only, so every descriptor has one
// owner and none leaks into a child process through a forgotten path. The one
// owner of descriptors in the tree.
#include <unistd.h>

#include <utility>

namespace util {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  /// Gives the descriptor up without closing it (for a close whose error counts).
  int release() { return std::exchange(fd_, -1); }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  /// Closes the descriptor now (no retry on EINTR: on Linux and macOS the
  /// descriptor is released even then, and a retry could close a reused number).
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace util
