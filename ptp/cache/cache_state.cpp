// The cache's state, its entries and the names of their files.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "ptp/base/local_name.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_state.h"

CacheState& cacheState() {
  static CacheState state;
  return state;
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
  return cacheJoin(folder, e.local + companionSuffix(c));
}

std::string recordFilePath(const CacheEntry& e) { return cacheJoin(cacheState().cacheFolder, e.local + ".obj"); }

CacheEntry* cacheLookupEntry(const PtpObjectInfoStruct& record) {
  CacheState& s = cacheState();
  if (objectInfoHasHandle(record)) {
    for (CacheEntry& e : s.entries)
      if (e.record.objectId == record.objectId) return &e;
    return nullptr;
  }
  // Exact name first, then without case, then an entry whose name is a prefix of the
  // asked one: a prefix alone must not hide the object's own entry.
  const char* name = record.fileName;
  size_t nameLen = ::strnlen(name, kObjectNameBytes);
  CacheEntry* caseless = nullptr;
  CacheEntry* prefix = nullptr;
  for (CacheEntry& e : s.entries) {
    size_t len = ::strnlen(e.record.fileName, kObjectNameBytes);
    if (len == 0 || len > nameLen) continue;
    if (::strncasecmp(e.record.fileName, name, len) != 0) continue;
    if (len == nameLen) {
      if (std::memcmp(e.record.fileName, name, len) == 0) return &e;
      if (!caseless) caseless = &e;
    } else if (!prefix) {
      prefix = &e;
    }
  }
  return caseless ? caseless : prefix;
}

CacheEntry cacheMakeEntry(const PtpObjectInfoStruct& record) {
  CacheEntry e;
  e.record = record;
  objectInfoTerminateStrings(e.record);
  e.local = localName(objectInfoFileName(e.record));
  return e;
}

CacheEntry& cacheAppendEntry(const PtpObjectInfoStruct& record) {
  CacheState& s = cacheState();
  CacheEntry& e = s.entries.emplace_back(cacheMakeEntry(record));
  e.serial = s.nextSerial++;
  return e;
}

void cacheEraseEntry(CacheEntry* victim) {
  CacheState& s = cacheState();
  for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
    if (&*it != victim) continue;
    // The iterator moves back one, so cacheNext still gives the entry after the victim.
    if (s.iterator == it->serial) s.iterator = it == s.entries.begin() ? 0 : std::prev(it)->serial;
    s.entries.erase(it);
    return;
  }
}

CacheEntry* cacheEntryBySerial(uint64_t serial) {
  for (CacheEntry& e : cacheState().entries)
    if (e.serial == serial) return &e;
  return nullptr;
}

std::optional<std::string> cacheResolve(uint64_t serial, Companion c) {
  std::string probe, saveFolder, cacheFolder;
  bool cacheLikeName = false;
  {
    CacheLock table = cacheTableLock();
    CacheEntry* e = cacheEntryBySerial(serial);
    if (!e) return std::nullopt;
    if (e->paths[size_t(c)]) return e->paths[size_t(c)];
    if (e->foreign[size_t(c)] || cacheState().cacheFolder.empty()) return std::nullopt;
    probe = companionPath(*e, c);
    cacheLikeName = companionInDownloadFolder(c) && cacheHasCacheSuffix(e->local + companionSuffix(c));
    saveFolder = cacheDownloadFolderOrCache();
    cacheFolder = cacheState().cacheFolder;
  }
  // Looked for outside the lock: on a slow folder a stat may wait for the disk. A saved
  // file is never taken from among the cache's own (it would be another object's record).
  if (cacheLikeName && cacheSameFolder(saveFolder, cacheFolder)) return std::nullopt;
  if (!fileExists(probe)) return std::nullopt;
  CacheLock table = cacheTableLock();
  CacheEntry* e = cacheEntryBySerial(serial);
  if (!e) return std::nullopt;
  auto& known = e->paths[size_t(c)];
  // A store may have named the file meanwhile, or the folder changed: what it says wins.
  if (!known && !e->foreign[size_t(c)] && companionPath(*e, c) == probe) known = probe;
  return known;
}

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
  CacheLock table = cacheTableLock();
  s.entries.clear();
  s.iterator = 0;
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
