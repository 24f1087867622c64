#pragma once
// What a folder's Markdown files held when they were last read, kept between
// readings so that a reading where nothing changed costs a few system calls.
//
// A file is read again when its stamp (device, inode, size, modification and
// change times to the nanosecond) differs from the one it was read with. A
// stamp younger than `RACY` proves nothing (two writes within one clock tick
// can leave equal stamps, an inode freed by one atomic write can come back in
// the next), so such a file is read again on every reading until it is older.
// The folder's own stamp tells whether its list of names changed. Where the
// kernel reports changes (`FolderWatch`), a folder without a report since its
// last reading is not even looked at; elsewhere every file is stamped each time.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ws {

/// What stat tells of an entry that changes whenever its content can have.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;

  bool operator==(const Stamp&) const = default;
  /// Seconds of the modification time, as the listings show it.
  int64_t mtime_seconds() const;
};

/// How long after its last change a stamp is trusted.
inline constexpr std::chrono::seconds RACY{2};

/// The stamp of `path` (links followed); none when it cannot be stat'ed.
std::optional<Stamp> stamp_of(const std::filesystem::path& path);

/// Whether a stamp is too young to be trusted at `now` (nanoseconds since the
/// epoch), that is changed less than `trust_after` before it.
bool racy(const Stamp& stamp, int64_t now_ns, std::chrono::nanoseconds trust_after = RACY);

/// The system clock in nanoseconds since the epoch, the scale of stamps.
int64_t now_ns();

/// Change reports of the kernel (inotify) for folders on local file systems.
/// `quiet` is true only when the folder is watched and nothing was reported in
/// it since the previous `quiet` call for it; anything else (no inotify, a
/// network or FUSE file system, an overflowing queue, a folder replaced) is
/// false, so the caller falls back to stamping.
class FolderWatch {
 public:
  explicit FolderWatch(bool enabled = true);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  /// Starts (or keeps) watching `folder` whose stamp is `stamp`, and tells
  /// whether it was quiet since the last call; marks it quiet from now on.
  bool quiet(const std::filesystem::path& folder, const Stamp& stamp);

 private:
  void drain();

  struct Watched {
    int wd = -1;
    Stamp stamp;
    bool changed = true;
  };
  int fd_ = -1;
  std::map<std::filesystem::path, Watched> folders_;
};

/// The parsed `.md` files of one folder, in the byte order of their paths (as
/// `md_files` lists them). `Read` reads one file (its stamp taken just before)
/// into a value, or none to leave it out of the list as if unreadable.
template <class T>
class FolderCache {
 public:
  using Read = std::function<std::optional<T>(const std::filesystem::path& path)>;
  explicit FolderCache(std::chrono::nanoseconds trust_after = RACY) : trust_after_(trust_after) {}

  struct Entry {
    std::filesystem::path path;
    Stamp stamp;
    std::shared_ptr<const T> value;  // null: unreadable, left out
  };

  /// Brings the list up to date with the folder; true when anything in it changed.
  /// With `look`, every file is stamped even if the folder was reported quiet.
  bool update(const std::filesystem::path& folder, FolderWatch& watch, const Read& read,
              bool look = false);

  /// The readable files after the last `update`.
  template <class F>
  void each(F&& f) const {
    for (const Entry& e : entries_)
      if (e.value) f(e.path, e.stamp, *e.value);
  }
  /// Bumped by every `update` that changed something.
  uint64_t generation() const { return generation_; }

 private:
  bool rescan(const std::filesystem::path& folder, const Read& read);

  std::chrono::nanoseconds trust_after_;
  std::optional<Stamp> folder_stamp_;
  bool unsure_ = true;  // some stamp was too young: look again next time
  std::vector<Entry> entries_;
  uint64_t generation_ = 0;
};

/// The names of the folder's entries whose extension is exactly "md", sorted.
std::vector<std::string> md_names(const std::filesystem::path& folder);

template <class T>
bool FolderCache<T>::update(const std::filesystem::path& folder, FolderWatch& watch,
                            const Read& read, bool look) {
  const std::optional<Stamp> stamp = stamp_of(folder);
  if (!stamp) {
    // No folder (any more): an empty list.
    const bool changed = !entries_.empty() || folder_stamp_;
    entries_.clear();
    folder_stamp_.reset();
    if (changed) ++generation_;
    return changed;
  }
  const bool quiet = watch.quiet(folder, *stamp);
  if (quiet && !look && !unsure_ && folder_stamp_ == stamp) return false;
  const bool changed = rescan(folder, read);
  if (changed) ++generation_;
  return changed;
}

template <class T>
bool FolderCache<T>::rescan(const std::filesystem::path& folder, const Read& read) {
  const int64_t now = now_ns();
  bool unsure = false;
  const std::optional<Stamp> before = stamp_of(folder);
  std::vector<std::string> names;
  if (before && before == folder_stamp_ && !racy(*before, now, trust_after_)) {
    names.reserve(entries_.size());
    for (const Entry& e : entries_) names.push_back(e.path.filename().native());
  } else {
    names = md_names(folder);
    unsure = !before || racy(*before, now, trust_after_);
  }
  std::vector<Entry> next;
  next.reserve(names.size());
  size_t kept = 0;  // entries that stayed, with the same value
  size_t old = 0;
  for (std::string& name : names) {
    std::filesystem::path path = folder / name;
    while (old < entries_.size() && entries_[old].path.native() < path.native()) ++old;
    const Entry* known =
        old < entries_.size() && entries_[old].path == path ? &entries_[old] : nullptr;
    const std::optional<Stamp> stamp = stamp_of(path);
    Entry entry{std::move(path), stamp.value_or(Stamp{}), nullptr};
    if (known && stamp && known->stamp == *stamp && !racy(*stamp, now, trust_after_)) {
      entry.value = known->value;
      ++kept;
    } else {
      if (!stamp || racy(*stamp, now, trust_after_)) unsure = true;
      if (std::optional<T> value = read(entry.path))
        entry.value = std::make_shared<const T>(std::move(*value));
      const bool same = known && (known->value && entry.value ? *known->value == *entry.value
                                                              : !known->value && !entry.value);
      if (same) {
        entry.value = known->value;
        ++kept;
      }
    }
    next.push_back(std::move(entry));
  }
  const bool changed = kept != entries_.size() || next.size() != entries_.size();
  entries_ = std::move(next);
  folder_stamp_ = before;
  unsure_ = unsure;
  return changed;
}

}  // namespace ws
