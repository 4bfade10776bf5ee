// Paths of an object's files, resolved on first use and kept in its entry. Readers: the
// table lock is held only to look at the entry, never while a file is looked for.
#include <vector>

#include "ptp/cache/cache.h"
#include "ptp/cache/cache_state.h"

namespace {

// Takes the table lock only to find the entry, and returns its serial. The lock is released on
// return, so the search for files that follows runs without it.
std::optional<uint64_t> serialOf(const PtpObjectInfoStruct& record) {
  CacheLock table = cacheTableLock();
  CacheEntry* e = cacheLookupEntry(record);
  if (!e) return std::nullopt;
  return e->serial;
}

// Looks the entry up by serial, not by pointer, so the file search runs unlocked. Returns nullopt
// when the record has no entry.
std::optional<std::string> resolved(const PtpObjectInfoStruct& record, Companion c) {
  auto serial = serialOf(record);
  if (!serial) return std::nullopt;
  return cacheResolve(*serial, c);
}

}  // namespace

std::optional<std::string> cacheObjectPath(const PtpObjectInfoStruct& record) {
  return resolved(record, Companion::Object);
}

std::optional<std::string> cacheModifiedJpegPath(const PtpObjectInfoStruct& record) {
  return resolved(record, Companion::ModJpeg);
}

std::optional<std::string> cacheExtractedJpegPath(const PtpObjectInfoStruct& record) {
  return resolved(record, Companion::ExtJpeg);
}

// Picks the image in this order: the modified JPEG, then the extracted one when preferred, then
// the object. A path already known for the modified JPEG returns at once, and the companions are
// resolved only when no preferred path is known yet.
std::optional<std::string> cacheBestImagePath(const PtpObjectInfoStruct& record, bool preferExtracted) {
  uint64_t serial = 0;
  std::vector<Companion> toResolve;
  {
    CacheLock table = cacheTableLock();
    CacheEntry* e = cacheLookupEntry(record);
    if (!e) return std::nullopt;
    serial = e->serial;
    const auto& paths = e->paths;
    if (paths[size_t(Companion::ModJpeg)]) return paths[size_t(Companion::ModJpeg)];
    if (preferExtracted) {
      if (!paths[size_t(Companion::ExtJpeg)] && !paths[size_t(Companion::Object)])
        toResolve = {Companion::ModJpeg, Companion::ExtJpeg, Companion::Object};
    } else if (!paths[size_t(Companion::Object)]) {
      toResolve = {Companion::ModJpeg, Companion::Object};
    }
  }
  // Return values are ignored: the paths are read back from the entry below.
  for (Companion c : toResolve) cacheResolve(serial, c);
  CacheLock table = cacheTableLock();
  // Found again by serial: a load may have swapped the table in meanwhile, giving nullopt.
  CacheEntry* e = cacheEntryBySerial(serial);
  if (!e) return std::nullopt;
  const auto& paths = e->paths;
  if (paths[size_t(Companion::ModJpeg)]) return paths[size_t(Companion::ModJpeg)];
  if (preferExtracted && paths[size_t(Companion::ExtJpeg)]) return paths[size_t(Companion::ExtJpeg)];
  return paths[size_t(Companion::Object)];
}

int cacheHasSmall(const PtpObjectInfoStruct& record) {
  return resolved(record, Companion::Small) ? 1 : 0;
}
