/*
 * Finds and clears the cache's own files in a save folder. A snapshot maps each regular, suffixed
 * cache file of the folder and of its retired stems' subfolder to its device, inode, size and
 * modification time. removeUnchanged later unlinks only the entries that still match and whose
 * stem gained no new or changed file. pruneCacheFolder sorts old files into records, identities,
 * others and retired stems and hands each list to the cache's removers. Upkeep turns let one
 * worker run at a time, and a newer turn makes the running one stop.
 */
#include "model/cache_folder.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <unordered_set>

#include "platform/dispatch.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_let_go.h"
#include "ptp/cache/cache_state.h"

namespace {

using Files = std::unordered_map<std::string, CacheFolderSnapshot::Identity>;

CacheFolderSnapshot::Identity identityOf(const struct stat& st) {
  // The modification time is folded into nanoseconds: 5 s and 250 ns give 5000000250. A change in
  // any of the four fields makes the file count as a different one.
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// The retired stems' folder of the open cache folder, never through a link; -1 when none.
int openRetired(int folderFd) {
  return ::openat(folderFd, std::string(kRetiredFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

// A file of the retired stems' folder goes by "Retired/<name>" among the cache's own.
const std::string& retiredPrefix() {
  static const std::string prefix = std::string(kRetiredFolder) + "/";
  return prefix;
}

// The cache's own files of the open folder (the `prefix` before each name), added to
// `files` while they hold fewer than kCacheSnapshotMaxFiles.
void listOwnFiles(int folderFd, const std::string& prefix, Files& files) {
  // fdopendir owns the descriptor it is given, so a duplicate goes in and folderFd stays open for
  // fstatat and the caller. The duplicate shares folderFd's offset, hence the rewind.
  const int dupFd = ::dup(folderFd);
  DIR* dir = dupFd >= 0 ? ::fdopendir(dupFd) : nullptr;
  if (dir == nullptr) {
    if (dupFd >= 0) ::close(dupFd);
    return;
  }
  ::rewinddir(dir);
  while (const dirent* d = ::readdir(dir)) {
    // The bound counts entries from an earlier call on the same map, so the folder and its retired
    // subfolder together stay within kCacheSnapshotMaxFiles.
    if (files.size() >= kCacheSnapshotMaxFiles) break;
    if (!cacheHasCacheSuffix(d->d_name)) continue;
    struct stat st;
    // AT_SYMLINK_NOFOLLOW with S_ISREG drops links, folders and devices that carry a cache suffix.
    if (::fstatat(folderFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    files.emplace(prefix + d->d_name, identityOf(st));
  }
  ::closedir(dir);
}

// The cache's own files of the open cache folder and of its retired stems' folder, at most
// kCacheSnapshotMaxFiles.
Files listOwnFiles(int folderFd) {
  Files files;
  listOwnFiles(folderFd, {}, files);
  if (const int retired = openRetired(folderFd); retired >= 0) {
    listOwnFiles(retired, retiredPrefix(), files);
    ::close(retired);
  }
  return files;
}

// The name an object's files share: every cache suffix is one extension, and a retired
// stem's file is its stem's wherever it is.
std::string stem(const std::string& name) {
  const std::string_view n = std::string_view(name).starts_with(retiredPrefix())
                                 ? std::string_view(name).substr(retiredPrefix().size())
                                 : std::string_view(name);
  // The last dot splits, so "a.b.obj" gives "a.b" and "Retired/IMG_1.x" gives "IMG_1".
  const size_t dot = n.rfind('.');
  return std::string(dot == std::string_view::npos ? n : n.substr(0, dot));
}

class FolderFd {
 public:
  explicit FolderFd(const QString& folder)
      : fd_(folder.isEmpty() ? -1 : ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~FolderFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool isCacheOwnFile(const QFileInfo& file) {
  return file.isFile() && !file.isSymLink() && cacheHasCacheSuffix(file.fileName().toStdString());
}

CacheFolderSnapshot CacheFolderSnapshot::take(const QString& folder) {
  CacheFolderSnapshot snapshot;
  snapshot.folder_ = folder;
  const FolderFd fd(folder);
  // An empty or unopenable folder leaves files_ empty, and removeUnchanged then returns 0.
  if (fd.get() >= 0) snapshot.files_ = listOwnFiles(fd.get());
  return snapshot;
}

bool CacheFolderSnapshot::holdsUnchanged(const std::string& name) const {
  const auto then = files_.find(name);
  // Only a name present in the snapshot, still a regular file with the same identity, counts as
  // unchanged.
  if (then == files_.end()) return false;
  const FolderFd fd(folder_);
  struct stat st;
  if (fd.get() < 0 || ::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  return then->second == identityOf(st);
}

int CacheFolderSnapshot::removeUnchanged() const {
  if (files_.empty()) return 0;
  const FolderFd fd(folder_);
  if (fd.get() < 0) return 0;
  int removed = 0, retired = -1;
  // Listing, comparing and unlinking all happen between cacheLock and cacheUnlock, and each return
  // path unlocks.
  cacheLock();
  const Files now = listOwnFiles(fd.get());
  // A listing at the bound may have dropped files, so nothing is removed.
  if (now.size() >= kCacheSnapshotMaxFiles) {
    // Not all of the folder was seen: what was stored since may be among the rest.
    cacheUnlock();
    return 0;
  }
  // A stem with any new or changed file keeps all of its files. If IMG_1.obj changed since the
  // snapshot, an unchanged IMG_1.jpg stays too.
  std::unordered_set<std::string> storedSince;
  for (const auto& [name, identity] : now) {
    const auto then = files_.find(name);
    if (then == files_.end() || !(then->second == identity)) storedSince.insert(stem(name));
  }
  for (const auto& [name, identity] : files_) {
    const auto current = now.find(name);
    if (current == now.end() || !(current->second == identity) || storedSince.count(stem(name))) continue;
    // Retired entries are unlinked relative to the retired folder, opened once on first need, with
    // the prefix stripped.
    if (name.starts_with(retiredPrefix())) {
      if (retired < 0) retired = openRetired(fd.get());
      if (retired >= 0 && ::unlinkat(retired, name.c_str() + retiredPrefix().size(), 0) == 0) ++removed;
    } else if (::unlinkat(fd.get(), name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  cacheUnlock();
  if (retired >= 0) ::close(retired);
  return removed;
}

// Removes suffixed files older than limit, and identity files of any age, through the cache's
// removers, which each get the stop check.
void pruneCacheFolder(const QString& folder, time_t limit, const std::function<bool()>& stop) {
  const std::string path = QFile::encodeName(folder).toStdString();
  const FolderFd fd(folder);
  if (fd.get() < 0) return;
  std::vector<std::string> records, identities;
  std::vector<CacheFileSeen> others;
  {
    const int dupFd = ::dup(fd.get());
    DIR* dir = dupFd >= 0 ? ::fdopendir(dupFd) : nullptr;
    if (dir == nullptr) {
      if (dupFd >= 0) ::close(dupFd);
      return;
    }
    while (const dirent* d = ::readdir(dir)) {
      const std::string_view name = d->d_name;
      if (!cacheHasCacheSuffix(name)) continue;
      struct stat st;
      if (::fstatat(fd.get(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      // Identity files are kept whatever their age; the age test applies only to the other kinds.
      if (name.ends_with(kIdentitySuffix)) identities.emplace_back(name);
      else if (st.st_mtim.tv_sec >= limit) continue;
      else if (name.ends_with(".obj")) records.emplace_back(name);
      else others.push_back({std::string(name), st.st_ino, st.st_mtim});
    }
    ::closedir(dir);
  }
  // The retired stems' own folder: only its old retired stems' files.
  std::vector<std::string> retired;
  if (const int retiredFd = openRetired(fd.get()); retiredFd >= 0) {
    if (DIR* dir = ::fdopendir(retiredFd)) {
      while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        struct stat st;
        // A retired entry needs the suffix with a non-empty stem before it, must be a regular
        // file, and must be older than limit.
        if (!name.ends_with(kRetiredSuffix) || name.size() == kRetiredSuffix.size() ||
            ::fstatat(retiredFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_mtim.tv_sec >= limit)
          continue;
        retired.emplace_back(name);
      }
      ::closedir(dir);  // closes retiredFd too
    } else {
      ::close(retiredFd);
    }
  }
  // The records first: their stems retired now stay, whatever the listing saw.
  cacheRemoveRecordFiles(path, records, stop);
  cacheRemoveFilesSeen(path, others, limit, stop);
  cacheRemoveRetiredStems(path, retired, limit, stop);
  cacheRemoveOrphanIdentities(path, identities, stop);
}

namespace {

// turn counts the turns taken; running counts the workers that have not yet finished
// runCacheUpkeep.
struct Upkeep {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t turn = 0;
  int running = 0;
};

Upkeep& upkeep() {
  static Upkeep* state = new Upkeep;  // a worker may still be ending at exit
  return *state;
}

}  // namespace

// Taking a turn first makes the running worker's stop check fail its turn. It then calls
// cacheStopLettingGo with the mutex released and waits for running to reach zero before claiming
// the slot. Each turn taken must be matched by one runCacheUpkeep, or later takers wait forever.
uint64_t takeCacheUpkeepTurn() {
  Upkeep& u = upkeep();
  std::unique_lock lock(u.mutex);
  const uint64_t turn = ++u.turn;
  lock.unlock();
  cacheStopLettingGo();
  lock.lock();
  u.changed.wait(lock, [&u] { return u.running == 0; });
  ++u.running;
  return turn;
}

void runCacheUpkeep(uint64_t turn, const QString& folder, const CacheLetGo& letGo, std::optional<time_t> pruneBefore) {
  Upkeep& u = upkeep();
  // The work stops when Dispatch is ending or a newer turn has been taken.
  const auto stop = [&u, turn] {
    if (Dispatch::ending()) return true;
    std::lock_guard lock(u.mutex);
    return u.turn != turn;
  };
  // Pruning runs only when a prune time is given and cacheLetGo returns true.
  if (!stop() && cacheLetGo(letGo, stop) && pruneBefore && !stop()) pruneCacheFolder(folder, *pruneBefore, stop);
  {
    std::lock_guard lock(u.mutex);
    --u.running;
  }
  // Notifying after the mutex is released wakes both takeCacheUpkeepTurn and waitForCacheUpkeep.
  u.changed.notify_all();
}

bool waitForCacheUpkeep(std::chrono::milliseconds deadline) {
  Upkeep& u = upkeep();
  std::unique_lock lock(u.mutex);
  // Returns false if the deadline passes while a worker is still running.
  return u.changed.wait_for(lock, deadline, [&u] { return u.running == 0; });
}

namespace {
std::mutex gBeforeSessionMutex;
std::optional<CacheFolderSnapshot> gBeforeSession;
}  // namespace

// A newer snapshot replaces any one not yet taken.
void noteCacheBeforeSession(CacheFolderSnapshot snapshot) {
  std::lock_guard lock(gBeforeSessionMutex);
  gBeforeSession = std::move(snapshot);
}

std::optional<CacheFolderSnapshot> takeCacheBeforeSession() {
  std::lock_guard lock(gBeforeSessionMutex);
  // The exchange empties the slot, so a second take returns nullopt until another note.
  return std::exchange(gBeforeSession, std::nullopt);
}
