#include "ws/folder_cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace ws {

namespace fs = std::filesystem;

namespace {

constexpr int64_t NS = 1'000'000'000;

int64_t ns_of(const struct timespec& t) { return int64_t{t.tv_sec} * NS + t.tv_nsec; }

// File systems whose changes all pass through this kernel, so inotify sees
// every one of them. Network and FUSE file systems (changes made elsewhere go
// unreported) and anything unknown are stamped on every reading instead.
bool reports_every_change(const fs::path& folder) {
  struct statfs st {};
  if (::statfs(folder.c_str(), &st) != 0) return false;
  constexpr std::array<unsigned long, 10> LOCAL = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0xF2F52010,  // f2fs
      0x2FC12FC1,  // zfs
      0x794C7630,  // overlayfs
      0x52654973,  // reiserfs
      0x3153464A,  // jfs
      0xCA451A4E,  // bcachefs
  };
  return std::find(LOCAL.begin(), LOCAL.end(), static_cast<unsigned long>(st.f_type)) !=
         LOCAL.end();
}

}  // namespace

int64_t Stamp::mtime_seconds() const {
  // Floor division: times before 1970 round down, as st_mtime does.
  return mtime_ns >= 0 ? mtime_ns / NS : -((-mtime_ns + NS - 1) / NS);
}

std::optional<Stamp> stamp_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_dev, st.st_ino, st.st_size, ns_of(st.st_mtim), ns_of(st.st_ctim)};
}

bool racy(const Stamp& stamp, int64_t now, std::chrono::nanoseconds trust_after) {
  const int64_t margin = trust_after.count();
  // A time ahead of the clock (a clock set back, a file from elsewhere) is as young as can be.
  return std::max(stamp.mtime_ns, stamp.ctime_ns) > now - margin;
}

int64_t now_ns() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return ns_of(t);
}

std::vector<std::string> md_names(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (fs::path(name).extension() == ".md") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

FolderWatch::FolderWatch(bool enabled) {
  if (enabled) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void FolderWatch::drain() {
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return;  // EAGAIN: nothing more
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      for (auto& [path, w] : folders_) {
        // An overflow loses reports: every folder may have changed.
        if (ev->mask & IN_Q_OVERFLOW) w.all = true;
        if (ev->wd != w.wd) continue;
        if (ev->mask & IN_IGNORED) w.wd = -1;
        // A report without a name is of the folder itself.
        if (ev->len == 0 || w.names.size() >= MAX_REPORTED_NAMES) {
          w.all = true;
        } else {
          w.names.emplace(ev->name);
        }
      }
    }
  }
}

std::optional<std::vector<std::string>> FolderWatch::changes(const fs::path& folder,
                                                             const Stamp& stamp) {
  if (fd_ < 0) return std::nullopt;
  drain();
  Watched& w = folders_[folder];
  // Another folder now stands at the path: the old watch tells nothing of it.
  const bool same = w.wd >= 0 && w.stamp.dev == stamp.dev && w.stamp.ino == stamp.ino;
  std::optional<std::vector<std::string>> out;
  if (same && !w.all) out.emplace(w.names.begin(), w.names.end());
  if (!same) {
    if (w.wd >= 0) {
      ::inotify_rm_watch(fd_, w.wd);
      w.wd = -1;
    }
    if (reports_every_change(folder)) {
      constexpr uint32_t MASK = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR;
      w.wd = ::inotify_add_watch(fd_, folder.c_str(), MASK);
    }
    // A watch made now reports only later changes; the caller reads the folder now.
    if (w.wd >= 0) {
      const std::optional<Stamp> now = stamp_of(folder);
      if (!now || now->dev != stamp.dev || now->ino != stamp.ino) {
        ::inotify_rm_watch(fd_, w.wd);
        w.wd = -1;
      }
    }
  }
  w.stamp = stamp;
  w.all = false;
  w.names.clear();
  return out;
}

}  // namespace ws
