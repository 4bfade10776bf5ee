// cacheLoad: keeps the cacheRecordLimit most recently accessed whole ".obj" records of the
// cache folder, in a table built aside and then swapped in, and lets the others go
// (cache_let_go.cpp), at once or, for a launch, once the table is in place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "ptp/cache/cache.h"
#include "ptp/cache/cache_let_go.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"

namespace {

int isRecordName(const dirent* d) {
  size_t n = std::strlen(d->d_name);
  return n > 4 && std::strcmp(d->d_name + n - 4, ".obj") == 0;
}

bool newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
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

// The table a folder holds: one pass over it for the names, the record files' times for
// which to keep, and only the kept records read; entries in the folder's alphabetical order.
// The others are left in `letGo`, untouched. The same pass finds the temporaries to sweep:
// a heavy user's folder is long, and a connect waits for this.
std::list<CacheEntry> readTable(const std::string& cache, const std::string& saveFolder, std::optional<time_t> keepFrom,
                                std::set<std::string>& disputed, CacheLetGo& letGo) {
  std::list<CacheEntry> table;
  std::vector<std::string> names;
  std::unordered_set<std::string> identities;
  std::vector<std::string> temps;
  int dirFd = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
  if (dir) {
    while (dirent* d = ::readdir(dir)) {
      if (isRecordName(d))
        names.emplace_back(d->d_name);
      else if (std::string_view(d->d_name).ends_with(kIdentitySuffix))
        identities.insert(d->d_name);
      else if (cacheIsTempName(d->d_name))
        temps.emplace_back(d->d_name);
    }
  }
  // Only the temporaries whose writer is gone: another process may be saving here.
  cacheRemoveStaleTemps(dirFd, temps);
  auto before = [&names](size_t a, size_t b) { return std::strcoll(names[a].c_str(), names[b].c_str()) < 0; };
  struct Seen {
    size_t name;
    struct stat st;
  };
  std::vector<Seen> seen;
  seen.reserve(names.size());
  auto letGoOf = [&](size_t i, const struct stat& st) {
    letGo.records.push_back({names[i], st.st_dev, st.st_ino, st.st_mtim});
  };
  for (size_t i = 0; i < names.size(); ++i) {
    struct stat st;
    // Only a whole record counts; any other file under the name stays as it is.
    if (::fstatat(dirFd, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != off_t(kObjectInfoBytes))
      continue;
    if (keepFrom && st.st_mtim.tv_sec < *keepFrom) letGoOf(i, st);
    else seen.push_back({i, st});
  }
  // The most recently accessed first; of one time, in the folder's alphabetical order.
  std::sort(seen.begin(), seen.end(), [&](const Seen& a, const Seen& b) {
    if (newer(a.st.st_atim, b.st.st_atim)) return true;
    return !newer(b.st.st_atim, a.st.st_atim) && before(a.name, b.name);
  });
  std::vector<std::pair<size_t, PtpObjectInfoStruct>> kept;
  for (const Seen& s : seen) {
    if (kept.size() == cacheRecordLimit) {
      letGoOf(s.name, s.st);
      continue;
    }
    PtpObjectInfoStruct record;
    struct stat st;
    if (cacheReadRecordAt(dirFd, names[s.name].c_str(), record, st, false)) kept.emplace_back(s.name, record);
  }
  std::sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) { return before(a.first, b.first); });
  for (const auto& [i, record] : kept) {
    CacheEntry& e = table.emplace_back(cacheMakeEntry(record));
    e.local = cacheRecordStem(names[i], e.saveLocal);
    e.loadedFrom = cacheJoin(cache, names[i]);
    if (identities.count(e.local + std::string(kIdentitySuffix))) cacheReadIdentity(e, cache, saveFolder);
  }
  if (dir) ::closedir(dir);  // closes dirFd too
  else if (dirFd >= 0) ::close(dirFd);
  settleSharedNames(table, disputed);
  return table;
}

}  // namespace

bool cacheReadRecordAt(int dirFd, const char* name, PtpObjectInfoStruct& record, struct stat& st, bool noAccess) {
  // Non-blocking: a FIFO named like a record must not stall the load.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = noAccess ? ::openat(dirFd, name, flags | O_NOATIME) : -1;
  if (fd < 0) fd = ::openat(dirFd, name, flags);  // not the file's owner: O_NOATIME is refused
  if (fd < 0) return false;
  // The access time is taken before the read, which may change it.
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
  return true;
}

std::string cacheRecordStem(const std::string& recordFile, const std::string& saveLocal) {
  return stemOf(recordFile, saveLocal);
}

bool cacheRemoveRecordFile(const std::string& cacheFolder, const std::string& name) {
  return cacheRemoveRecordFiles(cacheFolder, {name}) == 1;
}

int cacheLoadKeeping(const char* cacheFolder, const char* downloadFolder, std::optional<time_t> keepFrom,
                     CacheLetGo& letGo) {
  CacheState& s = cacheState();
  letGo = CacheLetGo{};
  // Stores and deletes wait for the load, so that none lands in the table it replaces.
  // Readers never do: until the swap below they use the table and folders of before.
  CacheLock writer = cacheWriterLock();
  // Marks of photos given up that are not on disk yet go there before the table they are in.
  cacheKeepGivenUp();
  letGo.load = cacheLetGoTakenOver();  // a let go of an earlier load stops: this one takes it over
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
  // reach), and stores wait for this load. The cache folder's, as its table is read.
  if (!download.empty() && download != cache) cacheSaveFolderChore([download] { cacheRemoveStaleTemps(download); });
  std::set<std::string> disputed;
  letGo.cacheFolder = cache;
  table = readTable(cache, download.empty() ? cache : download, keepFrom, disputed, letGo);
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

int cacheLoad(const char* cacheFolder, const char* downloadFolder) {
  CacheLetGo letGo;
  const int loaded = cacheLoadKeeping(cacheFolder, downloadFolder, std::nullopt, letGo);
  if (loaded) cacheLetGo(letGo);
  return loaded;
}
