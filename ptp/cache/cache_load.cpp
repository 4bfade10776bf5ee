// cacheLoad: reads every whole ".obj" record of the cache folder and keeps the
// cacheRecordLimit most recently accessed ones, in a table built aside and then swapped in.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"

namespace {

struct Candidate {
  timespec accessed;
  std::list<CacheEntry>::iterator entry;
};

bool newerFirst(const Candidate& a, const Candidate& b) {
  if (a.accessed.tv_sec != b.accessed.tv_sec) return a.accessed.tv_sec > b.accessed.tv_sec;
  return a.accessed.tv_nsec > b.accessed.tv_nsec;
}

int isRecordName(const dirent* d) {
  size_t n = std::strlen(d->d_name);
  return n > 4 && std::strcmp(d->d_name + n - 4, ".obj") == 0;
}

// Reads exactly one record; the access time is taken before the read, which may change it.
bool readRecord(int dirFd, const char* name, PtpObjectInfoStruct& record, timespec& accessed) {
  // Non-blocking: a FIFO named like a record must not stall the load.
  int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(kObjectInfoBytes);
  uint8_t buf[kObjectInfoBytes + 1];
  size_t got = 0;
  while (ok && got < sizeof buf) {
    ssize_t n = ::read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  if (!ok || got != kObjectInfoBytes) return false;
  auto r = objectInfoFromBytes(std::span<const uint8_t>(buf, kObjectInfoBytes));
  if (!r) return false;
  record = *r;
  accessed = st.st_atim;
  return true;
}

// Keeps the cacheRecordLimit most recently accessed records of a table no reader sees yet,
// and removes the files of the others from its cache folder. A record let go is removed as
// a delete removes it: a row of any earlier run may name its stem by the cache's mark, so
// the stem is retired first and no later photo takes it. Its photo is not deleted: its
// saved files stay, their names kept in the retired stem's file for "Load Session" to tell.
// No look-alike takes them: a length alone never proves a photo.
void trimToLimit(std::list<CacheEntry>& table, std::vector<Candidate>& candidates, const std::string& cacheFolder,
                 const std::unordered_set<std::string>& identities) {
  if (candidates.size() <= cacheRecordLimit) return;
  std::stable_sort(candidates.begin(), candidates.end(), newerFirst);
  std::unordered_set<std::string> keptNames;
  for (size_t i = 0; i < cacheRecordLimit; ++i) keptNames.insert(candidates[i].entry->local);
  // Each candidate is deleted as itself: handles repeat across sessions, so a lookup by
  // record could hit a kept entry instead.
  for (size_t i = candidates.size(); i-- > cacheRecordLimit;) {
    CacheEntry& e = *candidates[i].entry;
    if (keptNames.count(e.local)) {
      ::unlink(e.loadedFrom.c_str());  // its name's companions and stem belong to a kept record
    } else if (!identities.count(e.local + std::string(kIdentitySuffix))) {
      // No saved file of its own to keep: its stem is retired as a delete's is.
      cacheRetireStem(retiredStemPath(e, cacheFolder));
      cacheUnlinkAll(cacheCacheCompanionPaths(e, cacheFolder));
    } else if (cacheRetireStemKeepingSaved(e, cacheFolder)) {
      cacheUnlinkAll(cacheCacheCompanionPaths(e, cacheFolder));
    }  // else its files stay for a later load: only its identity tells its saved names
    table.erase(candidates[i].entry);
  }
}

// The stem of a record file: another photo of a name keeps its files under the name's
// local name, the mark and a number; any other record file stands for its name's.
std::string stemOf(const std::string& recordFile, const std::string& saveLocal) {
  const std::string_view stem = std::string_view(recordFile).substr(0, recordFile.size() - 4);
  const std::string head = saveLocal + std::string(kOtherPhotoMark);
  if (!stem.starts_with(head) || stem.size() == head.size() || stem.size() > head.size() + 5) return saveLocal;
  for (char c : stem.substr(head.size()))
    if (c < '0' || c > '9') return saveLocal;
  return std::string(stem);
}

// A saved name that two identities record (an earlier build could write that) goes to the
// entry whose photo the file proves to be, or to neither; it stays reserved either way.
// Nothing is written: the identities stay as the earlier build left them.
void settleSharedNames(std::list<CacheEntry>& table, std::set<std::string>& disputed) {
  std::map<std::string, std::vector<std::pair<CacheEntry*, Companion>>> owners;
  for (CacheEntry& e : table)
    for (Companion c : kAllCompanions)
      if (companionInDownloadFolder(c) && e.owned[size_t(c)] && e.paths[size_t(c)])
        owners[*e.paths[size_t(c)]].emplace_back(&e, c);
  for (auto& [path, claims] : owners) {
    if (claims.size() < 2) continue;
    CacheEntry* proven = nullptr;
    size_t provenCount = 0;
    for (auto& [e, c] : claims)
      if (c == Companion::Object && cacheFileProvesPhoto(e->record, path)) {
        proven = e;
        ++provenCount;
      }
    if (provenCount != 1) {
      proven = nullptr;
      disputed.insert(path);
    }
    for (auto& [e, c] : claims) {
      if (e == proven) continue;
      e->owned[size_t(c)] = false;
      e->paths[size_t(c)].reset();
      e->foreign[size_t(c)] = true;
    }
  }
}

// The table a folder holds: one pass over it for the records to read; entries in the
// folder's alphabetical order.
std::list<CacheEntry> readTable(const std::string& cache, const std::string& saveFolder, std::set<std::string>& disputed) {
  std::list<CacheEntry> table;
  std::vector<std::string> names;
  std::unordered_set<std::string> identities;
  int dirFd = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
  if (dir) {
    while (dirent* d = ::readdir(dir)) {
      if (isRecordName(d))
        names.emplace_back(d->d_name);
      else if (std::string_view(d->d_name).ends_with(kIdentitySuffix))
        identities.insert(d->d_name);
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return std::strcoll(a.c_str(), b.c_str()) < 0; });
  std::vector<Candidate> candidates;
  candidates.reserve(names.size());
  for (const std::string& name : names) {
    PtpObjectInfoStruct record;
    timespec accessed;
    if (!readRecord(dirFd, name.c_str(), record, accessed)) continue;
    CacheEntry& e = table.emplace_back(cacheMakeEntry(record));
    e.local = stemOf(name, e.saveLocal);
    e.loadedFrom = cacheJoin(cache, name);
    if (identities.count(e.local + std::string(kIdentitySuffix))) cacheReadIdentity(e, cache, saveFolder);
    candidates.push_back({accessed, std::prev(table.end())});
  }
  if (dir) ::closedir(dir);  // closes dirFd too
  else if (dirFd >= 0) ::close(dirFd);
  trimToLimit(table, candidates, cache, identities);
  settleSharedNames(table, disputed);
  return table;
}

}  // namespace

bool cacheRemoveRecordFile(const std::string& cacheFolder, const std::string& name) {
  if (name.size() <= 4 || !name.ends_with(".obj") || name.find('/') != std::string::npos) return false;
  const int dirFd = ::open(cacheFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  // Its entry as the load would make it; a file that holds no whole record stands for its name.
  CacheEntry e;
  PtpObjectInfoStruct record;
  timespec accessed;
  if (readRecord(dirFd, name.c_str(), record, accessed)) {
    e = cacheMakeEntry(record);
    e.local = stemOf(name, e.saveLocal);
  } else {
    e.local = name.substr(0, name.size() - 4);
  }
  const bool removed = cacheRetireStemKeepingSaved(e, cacheFolder) && ::unlinkat(dirFd, name.c_str(), 0) == 0;
  ::close(dirFd);
  return removed;
}

int cacheLoad(const char* cacheFolder, const char* downloadFolder) {
  CacheState& s = cacheState();
  // Stores and deletes wait for the load, so that none lands in the table it replaces.
  // Readers never do: until the swap below they use the table and folders of before.
  CacheLock writer = cacheWriterLock();
  // Marks of photos given up that are not on disk yet go there before the table they are in.
  cacheKeepGivenUp();
  std::string cache = cacheFolder ? cacheFolder : "";
  std::string download = downloadFolder ? downloadFolder : "";
  std::list<CacheEntry> table;
  if (cache.size() > kCacheFolderMax || download.size() > kDownloadFolderMax || cache.empty()) {
    // A folder name that does not fit is refused, never cut: a cut name is another folder.
    CacheLock lock = cacheTableLock();
    table.swap(s.entries);
    s.iterator = 0;
    s.loaded = false;
    s.cacheFolder.clear();
    lock.unlock();
    return 0;  // the table of before is freed outside the lock
  }
  // Only the temporaries whose writer is gone: another process may be saving into either.
  // The save folder's are swept where nobody waits: it may not answer (a share out of
  // reach), and stores wait for this load.
  if (!download.empty() && download != cache) cacheSaveFolderChore([download] { cacheRemoveStaleTemps(download); });
  cacheRemoveStaleTemps(cache);
  std::set<std::string> disputed;
  table = readTable(cache, download.empty() ? cache : download, disputed);
  {
    CacheLock lock = cacheTableLock();
    s.disputed.swap(disputed);
    for (CacheEntry& e : table) e.serial = s.nextSerial++;
    table.swap(s.entries);
    s.iterator = 0;
    s.downloadFolder = download;
    s.cacheFolder = cache;
    s.loaded = true;
  }
  table.clear();  // the table of before, outside the lock
  cacheRescanCounter();
  return 1;
}
