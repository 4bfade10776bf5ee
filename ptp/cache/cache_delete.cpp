// Explicit deletion (the only path that removes saved files, and only those proven the
// entry's own) and size trimming of the cache folder (which never does).
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "ptp/cache/cache.h"
#include "ptp/cache/cache_state.h"

namespace {

// The photo itself when the record names it; else by handle, or by name: the entry's name
// starts with the given one.
CacheEntry* entryToDelete(const PtpObjectInfoStruct& record) {
  CacheState& s = cacheState();
  if (CacheEntry* photo = cacheEntryForPhoto(record)) return photo;
  // A record the cache marked names its own entry only: once that is gone, nothing else.
  if (objectInfoPhotoMark(record)) return nullptr;
  // Another photo with that handle is not this one.
  if (objectInfoHasHandle(record) && record.fileName[0] != '\0') return nullptr;
  if (objectInfoHasHandle(record)) {
    for (CacheEntry& e : s.entries)
      if (e.record.objectId == record.objectId) return &e;
    return nullptr;
  }
  size_t len = ::strnlen(record.fileName, kObjectNameBytes);
  if (len == 0) return nullptr;  // an empty name would match every entry
  for (CacheEntry& e : s.entries) {
    if (std::strncmp(e.record.fileName, record.fileName, len) != 0) continue;
    // Another photo of that very name, which the record contradicts, is not this one.
    if (::strnlen(e.record.fileName, kObjectNameBytes) == len && !objectInfoSamePhoto(e.record, record)) continue;
    return &e;
  }
  return nullptr;
}

int deleteOne(const PtpObjectInfoStruct& record, Companion c) {
  CacheLock writer = cacheWriterLock();
  if (!cacheState().loaded) return 0;
  const bool saved = companionInDownloadFolder(c);
  uint64_t serial = 0;
  std::optional<std::string> path;
  {
    CacheLock table = cacheTableLock();
    CacheEntry* e = cacheLookupEntry(record);
    if (!e) return 0;
    serial = e->serial;
    if (saved) {
      if (!e->owned[size_t(c)]) return 0;  // not proven this entry's: never removed
      path = e->paths[size_t(c)];
      if (path && cacheClaimedByOther(*path, e->serial)) path.reset();  // another photo's name too
    }
  }
  if (!saved) path = cacheResolve(serial, c);
  CacheEntry* e = nullptr;
  {
    CacheLock table = cacheTableLock();
    e = cacheEntryBySerial(serial);  // only writers remove entries: still there
    if (!e) return 0;
    e->paths[size_t(c)].reset();
    e->owned[size_t(c)] = false;
  }
  const bool removed = path && ::unlink(path->c_str()) == 0;
  if (saved) cacheWriteIdentity(*e);
  return removed ? 1 : 0;
}

}  // namespace

int cacheDelete(const PtpObjectInfoStruct& record) {
  CacheLock writer = cacheWriterLock();
  if (!cacheState().loaded) return 0;
  PtpObjectInfoStruct r = record;
  objectInfoTerminateStrings(r);
  uint64_t serial = 0;
  std::vector<std::string> files;
  std::string retired;
  std::optional<std::string> photo;
  const CacheEntry* found = nullptr;  // only writers remove entries: it stays while this one runs
  {
    CacheLock table = cacheTableLock();
    CacheEntry* e = entryToDelete(r);
    if (!e) return 0;
    if (e->record.objectCompressedSize == 0 && e->owned[size_t(Companion::Object)])
      photo = e->paths[size_t(Companion::Object)];
    found = e;
  }
  // A record that may be another photo than the one the entry holds deletes nothing of it.
  if (cacheKeepsApart(*found, r)) return 0;
  // An entry whose record knew no size may hold a photo of another length than the one
  // the record to delete names: that photo is not the record's, and stays.
  struct stat st;
  if (photo && r.objectCompressedSize != 0 && ::stat(photo->c_str(), &st) == 0 &&
      uint64_t(st.st_size) != r.objectCompressedSize)
    return 0;
  std::vector<std::pair<uint64_t, std::string>> saved;
  {
    CacheLock table = cacheTableLock();
    CacheEntry* e = entryToDelete(r);
    if (!e) return 0;
    serial = e->serial;
    // A saved file goes only when it is proven this entry's own, and no other photo's
    // identity records that name.
    for (Companion c : kAllCompanions)
      if (companionInDownloadFolder(c) && e->owned[size_t(c)] && e->paths[size_t(c)] &&
          !cacheClaimedByOther(*e->paths[size_t(c)], e->serial))
        saved.emplace_back(e->ownedBytes[size_t(c)], *e->paths[size_t(c)]);
  }
  // Nor when the file there now is not the one it wrote: its own had gone, and someone put
  // another under its name.
  for (const auto& [length, path] : saved) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !cacheOwnedFileReplaced(length, uint64_t(st.st_size)))
      files.push_back(path);
  }
  for (Companion c : kAllCompanions)
    if (!companionInDownloadFolder(c))
      if (auto p = cacheResolve(serial, c)) files.push_back(*p);
  {
    CacheLock table = cacheTableLock();
    CacheEntry* e = cacheEntryBySerial(serial);
    if (!e) return 0;
    files.push_back(recordFilePath(*e));
    files.push_back(identityPath(*e));
    if (!e->loadedFrom.empty()) files.push_back(e->loadedFrom);
    retired = retiredStemPath(*e);
    if (!cacheEraseEntry(e)) retired.clear();
  }
  // A stem whose mark may be out is never another photo's.
  if (!retired.empty()) cacheRetireStem(retired);
  cacheUnlinkAll(files);
  return 1;
}

int cacheDeleteEntry(const PtpObjectInfoStruct& record) { return cacheDelete(record); }

int cacheDeleteModifiedJpeg(const PtpObjectInfoStruct& record) { return deleteOne(record, Companion::ModJpeg); }

int cacheDeleteEdit(const PtpObjectInfoStruct& record) { return deleteOne(record, Companion::Edit); }

int cacheTrim(uint32_t totalMiB, uint32_t fileMiB) {
  CacheState& s = cacheState();
  CacheLock writer = cacheWriterLock();
  if (s.cacheFolder.empty()) return 0;
  DIR* dir = ::opendir(s.cacheFolder.c_str());
  if (!dir) return 0;
  struct File {
    std::string name;
    uint64_t size;
    int64_t changed;
  };
  std::vector<File> files;
  uint64_t sum = 0;
  long double changedSum = 0;
  // Only the cache's own kinds count and go: the folder may also be the save folder.
  while (dirent* d = ::readdir(dir)) {
    if (!cacheHasCacheSuffix(d->d_name)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back({d->d_name, uint64_t(st.st_size), int64_t(st.st_ctim.tv_sec)});
    sum += uint64_t(st.st_size);
    changedSum += st.st_ctim.tv_sec;
  }
  int dirFd = ::dirfd(dir);
  int removed = 0;
  // An identity goes with its record, never alone: a record kept without it could no
  // longer tell its saved files from another object's.
  auto isIdentity = [](const File& f) { return std::string_view(f.name).ends_with(kIdentitySuffix); };
  if (!files.empty() && sum > uint64_t(totalMiB) << 20) {
    long double average = changedSum / files.size();
    for (const File& f : files)
      if (!isIdentity(f) && f.changed < average && ::unlinkat(dirFd, f.name.c_str(), 0) == 0) ++removed;
    if (fileMiB > 0)
      for (const File& f : files)
        if (!isIdentity(f) && f.size > uint64_t(fileMiB) << 20 && ::unlinkat(dirFd, f.name.c_str(), 0) == 0)
          ++removed;
    for (const File& f : files) {
      if (!isIdentity(f)) continue;
      const std::string record = f.name.substr(0, f.name.size() - kIdentitySuffix.size()) + ".obj";
      struct stat st;
      if (::fstatat(dirFd, record.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && ::unlinkat(dirFd, f.name.c_str(), 0) == 0)
        ++removed;
    }
  }
  ::closedir(dir);
  return removed;
}
