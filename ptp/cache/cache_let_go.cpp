// Letting records go after a load, and the prune's removals: in batches, each with one sync
// of the file system, the stores held off only for one small step at a time.
#include "ptp/cache/cache_let_go.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_set>

#include "ptp/cache/cache.h"
#include "ptp/cache/cache_state.h"

namespace {

// Records per sync: what a crash may cost is what one sync would have saved.
constexpr size_t kBatch = 1000;
// Records or files per hold of the writers' lock: a store waits for at most that many.
constexpr size_t kStep = 32;

// The number of the latest load (or stop): a let go of an earlier one ends at its next step.
// Changed with the writers' lock held.
std::atomic<uint64_t> gLoad{0};

std::mutex gTestMutex;
std::function<void(CacheLetGoStep, size_t)> gHook;
size_t gBatch = 0;

void step(CacheLetGoStep s, size_t index) {
  std::function<void(CacheLetGoStep, size_t)> hook;
  {
    std::lock_guard lock(gTestMutex);
    hook = gHook;
  }
  if (hook) hook(s, index);
}

size_t batchSize() {
  std::lock_guard lock(gTestMutex);
  return gBatch ? gBatch : kBatch;
}

class Folder {
 public:
  explicit Folder(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool plainName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool sameFile(const struct stat& st, const CacheLetGo::Record& r) {
  return st.st_dev == r.device && st.st_ino == r.inode && sameTime(st.st_mtim, r.modified);
}

// The stems the cache's table holds, when `folder` is the one it has loaded: a record whose
// stem one holds goes alone, its stem and companions being that entry's.
class TableStems {
 public:
  explicit TableStems(const std::string& folder) {
    std::string loaded;
    {
      CacheLock table = cacheTableLock();
      const CacheState& s = cacheState();
      if (!s.loaded) return;
      loaded = s.cacheFolder;
    }
    if (loaded != folder && !cacheSameFolder(loaded, folder)) return;
    ours_ = true;
    CacheLock table = cacheTableLock();
    for (const CacheEntry& e : cacheState().entries) {
      stems_.insert(e.local);
      last_ = std::max(last_, e.serial);
    }
  }
  // Writers' lock held, so that no entry comes meanwhile; those added since are at the end.
  bool holds(const std::string& stem) const {
    if (!ours_) return false;
    if (stems_.count(stem)) return true;
    CacheLock table = cacheTableLock();
    const auto& entries = cacheState().entries;
    for (auto it = entries.rbegin(); it != entries.rend() && it->serial > last_; ++it)
      if (it->local == stem) return true;
    return false;
  }

 private:
  bool ours_ = false;
  std::unordered_set<std::string> stems_;
  uint64_t last_ = 0;
};

uint64_t currentLoad() {
  CacheLock writer = cacheWriterLock();
  return gLoad.load();
}

// Runs `each` on items [from, to), kStep at a time with the writers' lock held, so that a
// store waits for one step at most. False when stopped, or when a later load (or a stop)
// took the work over.
bool inSteps(size_t from, size_t to, uint64_t load, const CacheStop& stop, const std::function<void(size_t)>& each) {
  for (size_t at = from; at < to; at += kStep) {
    if (stop && stop()) return false;
    CacheLock writer = cacheWriterLock();
    if (gLoad.load() != load) return false;
    for (size_t i = at; i < std::min(to, at + kStep); ++i) each(i);
  }
  return true;
}

// Lets `records` of the folder go, as the load numbered `load` decided; a record that holds
// no whole record goes as its name's when `byName`. Adds the record files removed to `removed`.
bool letGoRecords(const std::string& folder, const std::vector<CacheLetGo::Record>& records, uint64_t load,
                  bool byName, const CacheStop& stop, size_t& removed) {
  if (records.empty()) return true;
  const Folder dir(folder);
  if (dir.fd() < 0) return false;
  const TableStems stems(folder);
  enum class Fate { Stays, Alone, Retired };
  struct Item {
    Fate fate = Fate::Stays;
    CacheEntry entry;
  };
  const size_t batch = batchSize();
  for (size_t first = 0; first < records.size(); first += batch) {
    const size_t end = std::min(records.size(), first + batch);
    std::vector<Item> items(end - first);
    bool retired = false;
    // What must last, first: each record's stem retired, with the names of its saved files.
    const bool retiring = inSteps(first, end, load, stop, [&](size_t i) {
      const CacheLetGo::Record& r = records[i];
      Item& item = items[i - first];
      step(CacheLetGoStep::Retire, i - first);
      PtpObjectInfoStruct record;
      struct stat st;
      if (cacheReadRecordAt(dir.fd(), r.name.c_str(), record, st, true)) {
        item.entry = cacheMakeEntry(record);
        item.entry.local = cacheRecordStem(r.name, item.entry.saveLocal);
      } else if (byName && ::fstatat(dir.fd(), r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && r.name.size() > 4) {
        item.entry.local = r.name.substr(0, r.name.size() - 4);
      } else {
        return;  // gone, or no record: not ours to let go
      }
      if (!sameFile(st, r)) return;  // written or removed since it was seen
      item.entry.loadedFrom = cacheJoin(folder, r.name);
      if (stems.holds(item.entry.local)) {
        item.fate = Fate::Alone;
      } else if (cacheRetireStemKeepingSaved(item.entry, folder)) {
        item.fate = Fate::Retired;
        retired = true;
      }  // else its files stay for a later load: only its identity tells its saved names
    });
    if (!retiring) return false;
    // One sync for the batch: every retired stem lasts before any of its records goes. The
    // file system's, which holds the retired stems' folder and its new files too.
    step(CacheLetGoStep::Sync, first / batch);
    if (retired && ::syncfs(dir.fd()) != 0) return false;  // not known to last: the records stay
    // Then their files, each record's own file last: one stopped halfway is let go again.
    const bool removing = inSteps(first, end, load, stop, [&](size_t i) {
      const CacheLetGo::Record& r = records[i];
      const Item& item = items[i - first];
      if (item.fate == Fate::Stays) return;
      step(CacheLetGoStep::Remove, i - first);
      struct stat st;
      if (::fstatat(dir.fd(), r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(st, r)) return;
      if (item.fate == Fate::Retired) {
        const std::string own = cacheJoin(folder, item.entry.local + ".obj");
        for (const std::string& p : cacheCacheCompanionPaths(item.entry, folder))
          if (p != own && p != item.entry.loadedFrom) ::unlink(p.c_str());
        if (own != item.entry.loadedFrom) ::unlink(own.c_str());
      }
      if (::unlinkat(dir.fd(), r.name.c_str(), 0) == 0) ++removed;
    });
    if (!removing) return false;
  }
  return true;
}

}  // namespace

bool cacheStemHeld(const std::string& stem) {
  CacheLock table = cacheTableLock();
  for (const CacheEntry& e : cacheState().entries)
    if (e.local == stem) return true;
  return false;
}

uint64_t cacheLetGoTakenOver() { return ++gLoad; }

void cacheStopLettingGo() {
  CacheLock writer = cacheWriterLock();
  ++gLoad;
}

bool cacheLetGo(const CacheLetGo& letGo, const CacheStop& stop) {
  size_t removed = 0;
  return letGoRecords(letGo.cacheFolder, letGo.records, letGo.load, false, stop, removed);
}

size_t cacheRemoveRecordFiles(const std::string& cacheFolder, const std::vector<std::string>& names,
                              const CacheStop& stop) {
  const Folder dir(cacheFolder);
  if (dir.fd() < 0) return 0;
  std::vector<CacheLetGo::Record> records;
  for (const std::string& name : names) {
    struct stat st;
    if (name.size() <= 4 || !name.ends_with(".obj") || !plainName(name) ||
        ::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    records.push_back({name, st.st_dev, st.st_ino, st.st_mtim});
  }
  size_t removed = 0;
  letGoRecords(cacheFolder, records, currentLoad(), true, stop, removed);
  return removed;
}

namespace {

// Runs `each` on every item in steps (see inSteps); returns how many it removed.
template <class Item, class Each>
size_t removeInSteps(const std::vector<Item>& items, const CacheStop& stop, Each&& each) {
  size_t removed = 0;
  inSteps(0, items.size(), currentLoad(), stop, [&](size_t i) { removed += each(items[i]) ? 1 : 0; });
  return removed;
}

}  // namespace

size_t cacheRemoveFilesSeen(const std::string& cacheFolder, const std::vector<CacheFileSeen>& files, time_t limit,
                            const CacheStop& stop) {
  const Folder dir(cacheFolder);
  if (dir.fd() < 0) return 0;
  return removeInSteps(files, stop, [&](const CacheFileSeen& f) {
    if (!plainName(f.name)) return false;
    if (f.name.ends_with(kRetiredSuffix)) return cacheRemoveRetiredStemIfOlder(dir.fd(), f.name, limit);
    struct stat st;
    if (::fstatat(dir.fd(), f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_ino != f.inode || !sameTime(st.st_mtim, f.modified))
      return false;  // stored again since it was seen
    return ::unlinkat(dir.fd(), f.name.c_str(), 0) == 0;
  });
}

size_t cacheRemoveRetiredStems(const std::string& cacheFolder, const std::vector<std::string>& names, time_t limit,
                               const CacheStop& stop) {
  const Folder top(cacheFolder);
  if (top.fd() < 0) return 0;
  // Never through a link: only the cache's own folder holds its retired stems.
  const std::string sub(kRetiredFolder);
  const int fd = ::openat(top.fd(), sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  const size_t removed = removeInSteps(names, stop, [&](const std::string& name) {
    return plainName(name) && name.ends_with(kRetiredSuffix) && cacheRemoveRetiredStemIfOlder(fd, name, limit);
  });
  ::close(fd);
  return removed;
}

size_t cacheRemoveOrphanIdentities(const std::string& cacheFolder, const std::vector<std::string>& names,
                                   const CacheStop& stop) {
  const Folder dir(cacheFolder);
  if (dir.fd() < 0) return 0;
  const TableStems stems(cacheFolder);
  return removeInSteps(names, stop, [&](const std::string& name) {
    if (!plainName(name) || !name.ends_with(kIdentitySuffix) || name.size() <= kIdentitySuffix.size()) return false;
    const std::string stem = name.substr(0, name.size() - kIdentitySuffix.size());
    struct stat st;
    if (::fstatat(dir.fd(), (stem + ".obj").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT ||
        stems.holds(stem))
      return false;
    return ::unlinkat(dir.fd(), name.c_str(), 0) == 0;
  });
}

void cacheSetLetGoHook(std::function<void(CacheLetGoStep, size_t)> hook) {
  std::lock_guard lock(gTestMutex);
  gHook = std::move(hook);
}

void cacheSetLetGoBatch(size_t records) {
  std::lock_guard lock(gTestMutex);
  gBatch = records;
}
