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
// last reading is not even looked at, and one with reports only at the names
// reported (and the files too young to trust); elsewhere every file is stamped
// each time.
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
class FolderWatch {
 public:
  explicit FolderWatch(bool enabled = true);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  /// Starts (or keeps) watching `folder` whose stamp is `stamp`, and tells what
  /// was reported in it since the previous call for it: the names of the entries
  /// created, changed, moved or removed (empty: quiet). None when anything may
  /// have changed unreported (no inotify, a network or FUSE file system, an
  /// overflowing queue, the folder itself changed or replaced, a watch made
  /// only now), so the caller falls back to stamping. Marks it quiet from now on.
  std::optional<std::vector<std::string>> changes(const std::filesystem::path& folder,
                                                  const Stamp& stamp);

 private:
  void drain();

  struct Watched {
    int wd = -1;
    Stamp stamp;
    bool all = true;  // names not known: everything may have changed
    std::set<std::string> names;
  };
  int fd_ = -1;
  std::map<std::filesystem::path, Watched> folders_;
};

/// Names reported for one folder at most before they count as "everything".
inline constexpr size_t MAX_REPORTED_NAMES = 4096;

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
  // Looks again only at `names` and at the files too young to trust.
  bool recheck(const std::filesystem::path& folder, std::vector<std::string> names,
               const Read& read);
  // Reads `entry` (stamped as `stamp`) again unless `known` holds it with a trusted
  // stamp; true when its value is the one `known` had. Notes a young stamp in `racy_`.
  bool refresh_entry(Entry& entry, const std::optional<Stamp>& stamp, const Entry* known,
                     const Read& read, int64_t now);

  std::chrono::nanoseconds trust_after_;
  std::optional<Stamp> folder_stamp_;
  std::vector<std::string> racy_;  // names of the files whose stamps were too young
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
  std::optional<std::vector<std::string>> names = watch.changes(folder, *stamp);
  // The kernel names what changed in the folder read before: only those files are
  // looked at (with the ones too young to trust), so one file edited or added costs one.
  const bool same_folder =
      folder_stamp_ && folder_stamp_->dev == stamp->dev && folder_stamp_->ino == stamp->ino;
  bool changed = false;
  if (names && !look && same_folder) {
    if (names->empty() && racy_.empty()) {
      folder_stamp_ = stamp;
      return false;
    }
    changed = recheck(folder, std::move(*names), read);
    folder_stamp_ = stamp;
  } else {
    changed = rescan(folder, read);
  }
  if (changed) ++generation_;
  return changed;
}

template <class T>
bool FolderCache<T>::refresh_entry(Entry& entry, const std::optional<Stamp>& stamp,
                                   const Entry* known, const Read& read, int64_t now) {
  if (known && stamp && known->stamp == *stamp && !racy(*stamp, now, trust_after_)) {
    entry.value = known->value;
    return true;
  }
  if (!stamp || racy(*stamp, now, trust_after_)) racy_.push_back(entry.path.filename().native());
  if (std::optional<T> value = read(entry.path))
    entry.value = std::make_shared<const T>(std::move(*value));
  const bool same = known && (known->value && entry.value ? *known->value == *entry.value
                                                          : !known->value && !entry.value);
  if (same) entry.value = known->value;
  return same;
}

template <class T>
bool FolderCache<T>::recheck(const std::filesystem::path& folder, std::vector<std::string> names,
                             const Read& read) {
  const int64_t now = now_ns();
  names.insert(names.end(), racy_.begin(), racy_.end());
  racy_.clear();
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  bool changed = false;
  for (const std::string& name : names) {
    if (std::filesystem::path(name).extension() != ".md") continue;
    std::filesystem::path path = folder / name;
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), path.native(),
                         [](const Entry& e, const std::string& p) { return e.path.native() < p; });
    const bool listed = at != entries_.end() && at->path == path;
    const std::optional<Stamp> stamp = stamp_of(path);
    struct stat link {};
    if (!stamp && ::lstat(path.c_str(), &link) != 0) {
      // Gone (a dangling link stays listed, unreadable, as md_names lists it).
      if (listed) {
        entries_.erase(at);
        changed = true;
      }
      continue;
    }
    Entry entry{std::move(path), stamp.value_or(Stamp{}), nullptr};
    const bool same = refresh_entry(entry, stamp, listed ? &*at : nullptr, read, now);
    if (listed) {
      *at = std::move(entry);
    } else {
      entries_.insert(at, std::move(entry));
    }
    changed |= !same;
  }
  return changed;
}

template <class T>
bool FolderCache<T>::rescan(const std::filesystem::path& folder, const Read& read) {
  const int64_t now = now_ns();
  const std::optional<Stamp> before = stamp_of(folder);
  racy_.clear();
  std::vector<std::string> names;
  if (before && before == folder_stamp_ && !racy(*before, now, trust_after_)) {
    names.reserve(entries_.size());
    for (const Entry& e : entries_) names.push_back(e.path.filename().native());
  } else {
    names = md_names(folder);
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
    if (refresh_entry(entry, stamp, known, read, now)) ++kept;
    next.push_back(std::move(entry));
  }
  const bool changed = kept != entries_.size() || next.size() != entries_.size();
  entries_ = std::move(next);
  folder_stamp_ = before;
  return changed;
}

}  // namespace ws
