// The cache's state, its entries and the names of their files.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "ptp/base/local_name.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"

CacheState& cacheState() {
  // Never destroyed: a save may still be finishing on its worker while the process exits.
  static CacheState* state = new CacheState;
  return *state;
}

bool companionInDownloadFolder(Companion c) {
  return c == Companion::Object || c == Companion::ModJpeg || c == Companion::ExtJpeg;
}

const char* companionSuffix(Companion c) {
  switch (c) {
    case Companion::Object: return "";
    case Companion::Thumb: return ".thumb";
    case Companion::ModJpeg: return ".mod.jpg";
    case Companion::ExtJpeg: return ".ext.jpg";
    case Companion::Edit: return ".edit";
    case Companion::Small: return ".small";
  }
  return "";
}

const std::string& cacheDownloadFolderOrCache() {
  CacheState& s = cacheState();
  return s.downloadFolder.empty() ? s.cacheFolder : s.downloadFolder;
}

std::string cacheJoin(const std::string& folder, const std::string& name) { return folder + "//" + name; }

std::string companionPath(const CacheEntry& e, Companion c) {
  const std::string& folder = companionInDownloadFolder(c) ? cacheDownloadFolderOrCache() : cacheState().cacheFolder;
  return cacheJoin(folder, (companionInDownloadFolder(c) ? e.saveLocal : e.local) + companionSuffix(c));
}

std::string recordFilePath(const CacheEntry& e) { return cacheJoin(cacheState().cacheFolder, e.local + ".obj"); }

bool cacheRecordsProveOne(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
  return a.captureDate != 0 && a.captureDate == b.captureDate && a.objectCompressedSize != 0 &&
         a.objectCompressedSize == b.objectCompressedSize;
}

std::string retiredStemPath(const CacheEntry& e) { return retiredStemPath(e, cacheState().cacheFolder); }

std::string retiredStemPath(const CacheEntry& e, const std::string& cacheFolder) {
  return cacheRetiredPath(cacheFolder, e.local);
}

std::string cacheRetiredFolder(const std::string& cacheFolder) {
  return cacheJoin(cacheFolder, std::string(kRetiredFolder));
}

std::string cacheRetiredPath(const std::string& cacheFolder, const std::string& stem) {
  return cacheJoin(cacheRetiredFolder(cacheFolder), stem + std::string(kRetiredSuffix));
}

std::string cacheEarlierRetiredPath(const std::string& cacheFolder, const std::string& stem) {
  return cacheJoin(cacheFolder, stem + std::string(kRetiredSuffix));
}

int cacheOpenRetired(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0 && errno == ENOENT) {
    // Made on demand: a new cache, or one Clear Cache emptied.
    const size_t slash = path.rfind("//");
    if (slash != std::string::npos) ::mkdir(path.substr(0, slash).c_str(), 0755);
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0644);
  }
  return fd;
}

void cacheRetireStem(const std::string& path) {
  const int fd = cacheOpenRetired(path, O_WRONLY | O_CREAT);
  if (fd >= 0) ::futimens(fd, nullptr), ::close(fd);  // retired now: the prune keeps it its age from now
}

namespace {

bool sameNameBytes(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
  const size_t la = ::strnlen(a.fileName, kObjectNameBytes), lb = ::strnlen(b.fileName, kObjectNameBytes);
  return la == lb && std::memcmp(a.fileName, b.fileName, la) == 0;
}

// Of two candidates, the later stored; among loaded ones the later photo, and of photos
// their records cannot tell apart the one kept later beside the others.
bool newer(const CacheEntry& a, const CacheEntry& b) {
  if (a.stamp != b.stamp) return a.stamp > b.stamp;
  if (a.record.captureDate != b.record.captureDate) return a.record.captureDate > b.record.captureDate;
  return cacheEntryMark(a) > cacheEntryMark(b);
}

// The photo's entry among those of its exact name: the one with its handle; of those, one
// whose record knows the same date and size (a vaguer look-alike's may be another photo's);
// else the newest. A record the cache marked: the very entry it was handed out for.
CacheEntry* photoEntry(const PtpObjectInfoStruct& record, const PtpObjectInfoStruct* told = nullptr,
                       bool unsavedFirst = false) {
  if (!told) told = &record;
  CacheEntry* best = nullptr;
  int bestRank = -1;
  const std::optional<uint32_t> mark = objectInfoPhotoMark(record);
  for (CacheEntry& e : cacheState().entries) {
    if (!sameNameBytes(e.record, record) || !objectInfoSamePhoto(e.record, record)) continue;
    if (mark && cacheEntryMark(e) != *mark) continue;
    const bool handle = objectInfoHasHandle(record) && e.record.objectId == record.objectId;
    const bool same = e.record.captureDate == told->captureDate &&
                      e.record.objectCompressedSize == told->objectCompressedSize;
    const bool saved = e.owned[size_t(Companion::Object)] && e.paths[size_t(Companion::Object)];
    const bool unsaved = unsavedFirst && !saved;
    const int rank = (handle ? 4 : 0) + (same ? 2 : 0) + (unsaved ? 1 : 0);
    if (!best || rank > bestRank || (rank == bestRank && newer(e, *best))) {
      best = &e;
      bestRank = rank;
    }
  }
  return best;
}

}  // namespace

uint32_t cacheEntryMark(const CacheEntry& e) {
  const size_t at = e.local.rfind(kOtherPhotoMark);
  if (at == std::string::npos || e.local.compare(0, at, e.saveLocal) != 0 || at != e.saveLocal.size()) return 1;
  uint32_t n = 0;
  for (char c : std::string_view(e.local).substr(at + kOtherPhotoMark.size())) {
    if (c < '0' || c > '9' || n > 100000) return 1;  // only cacheFreeStem and the loader make these
    n = n * 10 + uint32_t(c - '0');
  }
  return n;
}

CacheEntry* cacheEntryForPhoto(const PtpObjectInfoStruct& record, const PtpObjectInfoStruct* told, bool unsavedFirst) {
  if (record.fileName[0] == '\0') return nullptr;
  return photoEntry(record, told, unsavedFirst);
}

CacheEntry* cacheLookupEntry(const PtpObjectInfoStruct& record) {
  CacheState& s = cacheState();
  const char* name = record.fileName;
  size_t nameLen = ::strnlen(name, kObjectNameBytes);
  if (objectInfoHasHandle(record)) {
    if (nameLen > 0) return photoEntry(record);
    CacheEntry* best = nullptr;
    for (CacheEntry& e : s.entries)
      if (e.record.objectId == record.objectId && (!best || newer(e, *best))) best = &e;
    return best;
  }
  if (CacheEntry* exact = photoEntry(record)) return exact;
  if (objectInfoPhotoMark(record)) return nullptr;  // the cache's own entry, or none: never a look-alike name
  // Then without case, then an entry whose name is a prefix of the asked one: a prefix
  // alone must not hide the object's own entry.
  CacheEntry* caseless = nullptr;
  CacheEntry* prefix = nullptr;
  for (CacheEntry& e : s.entries) {
    size_t len = ::strnlen(e.record.fileName, kObjectNameBytes);
    if (len == 0 || len > nameLen) continue;
    if (::strncasecmp(e.record.fileName, name, len) != 0) continue;
    if (len == nameLen && std::memcmp(e.record.fileName, name, len) == 0) continue;  // another photo of that name
    if (len == nameLen) {
      if (!caseless) caseless = &e;
    } else if (!prefix) {
      prefix = &e;
    }
  }
  return caseless ? caseless : prefix;
}

namespace {

// A mark handed out names a stem, and "handles.dat" and the windows keep it: a stem whose
// photo was deleted after its mark went out is never given to a later photo. Per cache
// folder: the stems whose marks went out, and per local name the highest photo number
// (1: the name itself) of those deleted since. Table lock held.
std::set<std::pair<std::string, std::string>>& markedStems() {
  static auto* marked = new std::set<std::pair<std::string, std::string>>;
  return *marked;
}
std::map<std::pair<std::string, std::string>, uint32_t>& retiredStems() {
  static auto* retired = new std::map<std::pair<std::string, std::string>, uint32_t>;
  return *retired;
}

// The record handed out for the entry, with its mark.
PtpObjectInfoStruct markedRecord(const CacheEntry& e) {
  markedStems().insert({cacheState().cacheFolder, e.local});
  PtpObjectInfoStruct out = e.record;
  objectInfoSetPhotoMark(out, cacheEntryMark(e));
  return out;
}

}  // namespace

std::string cacheFreeStem(const PtpObjectInfoStruct& record) {
  CacheState& s = cacheState();
  const std::string base = localName(objectInfoFileName(record));
  // The numbers only grow: past every photo of the name in the list and every one deleted,
  // so that no mark of a deleted photo comes to name another.
  uint32_t highest = 0;
  if (auto it = retiredStems().find({s.cacheFolder, base}); it != retiredStems().end()) highest = it->second;
  auto taken = [&](const std::string& stem) {
    for (const CacheEntry& e : s.entries)
      if (e.local == stem) return true;
    // A retired stem's mark may stand in "handles.dat" from an earlier run; a photo held
    // for a deleted entry still names its stem, and would land in a later photo's entry.
    return fileExists(cacheJoin(s.cacheFolder, stem + ".obj")) || fileExists(cacheRetiredPath(s.cacheFolder, stem)) ||
           fileExists(cacheEarlierRetiredPath(s.cacheFolder, stem)) || cacheEntrySavePending(stem);
  };
  for (const CacheEntry& e : s.entries)
    if (e.saveLocal == base) highest = std::max(highest, cacheEntryMark(e));
  if (highest == 0 && !taken(base)) return base;
  for (uint32_t n = std::max<uint32_t>(2, highest + 1); n < 100000; ++n) {
    std::string stem = base + std::string(kOtherPhotoMark) + std::to_string(n);
    if (!taken(stem)) return stem;
  }
  return {};
}

CacheEntry cacheMakeEntry(const PtpObjectInfoStruct& record) {
  CacheEntry e;
  e.record = record;
  objectInfoTerminateStrings(e.record);
  objectInfoClearPhotoMark(e.record);
  e.saveLocal = localName(objectInfoFileName(e.record));
  e.local = e.saveLocal;
  return e;
}

CacheEntry& cacheAppendEntry(const PtpObjectInfoStruct& record, const std::string& stem) {
  CacheState& s = cacheState();
  CacheEntry& e = s.entries.emplace_back(cacheMakeEntry(record));
  if (!stem.empty()) e.local = stem;
  e.serial = s.nextSerial++;
  e.stamp = s.nextStamp++;
  return e;
}

bool cacheMarkMayBeOut(const CacheEntry& e) {
  return markedStems().count({cacheState().cacheFolder, e.local}) > 0 || !e.loadedFrom.empty();
}

bool cacheEraseEntry(CacheEntry* victim) {
  CacheState& s = cacheState();
  for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
    if (&*it != victim) continue;
    const bool marked = markedStems().erase({s.cacheFolder, it->local}) > 0;
    if (marked) {
      uint32_t& retired = retiredStems()[{s.cacheFolder, it->saveLocal}];
      retired = std::max(retired, cacheEntryMark(*it));
    }
    // An entry loaded from the folder may have had its mark handed out by an earlier run.
    const bool markMayBeOut = marked || !it->loadedFrom.empty();
    // The iterator moves back one, so cacheNext still gives the entry after the victim.
    if (s.iterator == it->serial) s.iterator = it == s.entries.begin() ? 0 : std::prev(it)->serial;
    s.entries.erase(it);
    return markMayBeOut;
  }
  return false;
}

CacheEntry* cacheEntryBySerial(uint64_t serial) {
  for (CacheEntry& e : cacheState().entries)
    if (e.serial == serial) return &e;
  return nullptr;
}

bool cacheClaimedByOther(const std::string& path, uint64_t self) {
  if (cacheState().disputed.count(path)) return true;
  for (const CacheEntry& e : cacheState().entries) {
    if (e.serial == self) continue;
    for (Companion c : kAllCompanions)
      if (companionInDownloadFolder(c) && e.owned[size_t(c)] && e.paths[size_t(c)] == path) return true;
  }
  return false;
}

std::optional<std::string> cacheResolve(uint64_t serial, Companion c) {
  std::string probe, saveFolder, cacheFolder;
  bool cacheLikeName = false;
  PtpObjectInfoStruct record{};
  const bool saved = companionInDownloadFolder(c);
  {
    CacheLock table = cacheTableLock();
    CacheEntry* e = cacheEntryBySerial(serial);
    if (!e) return std::nullopt;
    if (e->paths[size_t(c)]) return e->paths[size_t(c)];
    if (e->foreign[size_t(c)] || cacheState().cacheFolder.empty()) return std::nullopt;
    probe = companionPath(*e, c);
    // Another photo's recorded file, or one a store is writing: never this entry's.
    if (saved && (cacheClaimedByOther(probe, serial) || cacheIsReserved(probe))) return std::nullopt;
    cacheLikeName = saved && cacheHasCacheSuffix(e->saveLocal + companionSuffix(c));
    saveFolder = cacheDownloadFolderOrCache();
    cacheFolder = cacheState().cacheFolder;
    record = e->record;
  }
  // Looked for outside the lock: on a slow folder a stat may wait for the disk. A saved
  // file is never taken from among the cache's own (it would be another object's record).
  if (cacheLikeName && cacheSameFolder(saveFolder, cacheFolder)) return std::nullopt;
  if (!fileExists(probe)) return std::nullopt;
  // Device names repeat: a saved file of this name may be another photo's.
  const bool isPhoto = !saved || cacheFileIsPhoto(record, c, probe);
  CacheLock table = cacheTableLock();
  CacheEntry* e = cacheEntryBySerial(serial);
  if (!e) return std::nullopt;
  auto& known = e->paths[size_t(c)];
  // A store may have named the file meanwhile, or the folder changed: what it says wins.
  if (known || e->foreign[size_t(c)] || companionPath(*e, c) != probe) return known;
  if (saved && (cacheClaimedByOther(probe, serial) || cacheIsReserved(probe))) return std::nullopt;
  if (!isPhoto) {
    e->foreign[size_t(c)] = true;  // not looked at again
    return std::nullopt;
  }
  known = probe;
  return known;
}

bool cacheIsReserved(const std::string& path) { return cacheState().reserved.count(path) != 0; }

// Holds off every store, delete and load, never a reader.
int cacheLock() {
  cacheState().writeMutex.lock();
  return 1;
}

void cacheUnlock() { cacheState().writeMutex.unlock(); }

bool cacheIsLoaded() {
  std::lock_guard lock(cacheState().mutex);
  return cacheState().loaded;
}

size_t cacheCount() {
  std::lock_guard lock(cacheState().mutex);
  return cacheState().entries.size();
}

void cacheClear() {
  CacheState& s = cacheState();
  CacheLock writer = cacheWriterLock();
  cacheKeepGivenUp();  // the marks not on disk yet go there before their entries go
  CacheLock table = cacheTableLock();
  s.entries.clear();
  s.iterator = 0;
  // The whole cache goes, and the session list with it: no mark is left to name a stem.
  markedStems().clear();
  retiredStems().clear();
}

std::optional<PtpObjectInfoStruct> cacheFirst() {
  CacheState& s = cacheState();
  std::lock_guard lock(s.mutex);
  if (s.entries.empty()) {
    s.iterator = 0;
    return std::nullopt;
  }
  s.iterator = s.entries.front().serial;
  return s.entries.front().record;
}

std::optional<PtpObjectInfoStruct> cacheNext() {
  CacheState& s = cacheState();
  std::lock_guard lock(s.mutex);
  auto it = s.entries.begin();
  if (s.iterator != 0) {
    while (it != s.entries.end() && it->serial != s.iterator) ++it;
    if (it != s.entries.end()) ++it;
  }
  if (it == s.entries.end()) return std::nullopt;
  s.iterator = it->serial;
  return it->record;
}

std::optional<PtpObjectInfoStruct> cacheFind(const PtpObjectInfoStruct& record, bool create) {
  CacheState& s = cacheState();
  {
    CacheLock table = cacheTableLock();
    if (CacheEntry* e = cacheLookupEntry(record)) return e->record;
    if (!create || !s.loaded) return std::nullopt;
  }
  // Creating is a store: as a writer, and looked up again, as one may have come first.
  CacheLock writer = cacheWriterLock();
  {
    CacheLock table = cacheTableLock();
    if (CacheEntry* e = cacheLookupEntry(record)) return e->record;
    if (!s.loaded) return std::nullopt;
  }
  if (CacheEntry* e = cacheAddRecord(record)) {
    CacheLock table = cacheTableLock();
    return e->record;
  }
  return std::nullopt;
}

std::optional<PtpObjectInfoStruct> cacheLookup(const PtpObjectInfoStruct& record, bool create) {
  return cacheFind(record, create);
}

int cacheGetRecord(const PtpObjectInfoStruct& record, PtpObjectInfoStruct* out) {
  if (!out) return 0;
  std::lock_guard lock(cacheState().mutex);
  CacheEntry* e = cacheLookupEntry(record);
  if (!e) return 0;
  *out = e->record;
  return 1;
}

int cacheGetPhotoRecord(const PtpObjectInfoStruct& record, PtpObjectInfoStruct* out) {
  if (!out) return 0;
  std::lock_guard lock(cacheState().mutex);
  CacheEntry* e = cacheLookupEntry(record);
  if (!e) return 0;
  *out = markedRecord(*e);
  return 1;
}

std::vector<CachePhotoEntry> cachePhotoEntries(const PtpObjectInfoStruct& record) {
  std::vector<CachePhotoEntry> out;
  std::lock_guard lock(cacheState().mutex);
  const CacheEntry* first = cacheLookupEntry(record);
  if (!first) return out;
  std::vector<const CacheEntry*> found{first};
  if (record.fileName[0] != '\0' && !objectInfoPhotoMark(record)) {
    for (const CacheEntry& e : cacheState().entries)
      if (&e != first && sameNameBytes(e.record, record) && objectInfoSamePhoto(e.record, record)) found.push_back(&e);
    std::sort(found.begin() + 1, found.end(), [](const CacheEntry* a, const CacheEntry* b) { return newer(*a, *b); });
  }
  for (const CacheEntry* e : found) out.push_back(CachePhotoEntry{markedRecord(*e), e->local + ".obj"});
  return out;
}
