// Download folder, download names and their counter.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "ptp/base/filetypes.h"
#include "ptp/base/local_name.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_naming.h"
#include "ptp/cache/cache_state.h"

namespace {

// The number in "<prefix><sep><digits>[.…]"; nullopt unless the digits are all there is
// up to the first "." and the value leaves room for the next one.
std::optional<uint32_t> numberAfterPrefix(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() < prefix.size() + 2) return std::nullopt;
  std::string_view rest = name.substr(prefix.size() + 1);
  rest = rest.substr(0, rest.find('.'));
  if (rest.empty() || rest.size() > 10) return std::nullopt;
  uint64_t n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint64_t(c - '0');
  }
  if (n >= UINT32_MAX) return std::nullopt;
  return uint32_t(n);
}

// The name of a file the save folder holds now; nullopt for one in another folder (the
// save folder was changed since it was written).
std::optional<std::string> nameInSaveFolder(const std::string& path) {
  const std::string folder = cacheJoin(cacheDownloadFolderOrCache(), "");
  if (!path.starts_with(folder) || path.find('/', folder.size()) != std::string::npos) return std::nullopt;
  return path.substr(folder.size());
}

// A raw's preview beside the file the raw was saved under, whole, by this viewer; nullopt
// when it has none (over the whole-object limit, only its thumbnail kept), and for a name
// that would leave no room to be made unique.
std::optional<std::string> previewBesideRaw(const CacheEntry& raw) {
  CacheLock table = cacheTableLock();
  const auto& path = raw.paths[size_t(Companion::Object)];
  if (!raw.owned[size_t(Companion::Object)] || !path) return std::nullopt;
  auto name = nameInSaveFolder(*path);
  if (!name) return std::nullopt;
  *name += companionSuffix(Companion::ExtJpeg);
  if (name->size() > kLocalNameMax + kLocalNameSuffixRoom) return std::nullopt;
  return name;
}

// The raw of a preview the device pushed: the decoder files such a preview under its raw's
// record with only the name grown by ".ext.jpg" (the raw's format, date and size kept).
const CacheEntry* pushedPreviewsRaw(const CacheEntry& e) {
  const std::string suffix = companionSuffix(Companion::ExtJpeg);
  const std::string name = objectInfoFileName(e.record);
  if (!fileFormatIsRaw(e.record.objectFormat) || name.size() <= suffix.size() || !name.ends_with(suffix))
    return nullptr;
  PtpObjectInfoStruct raw = e.record;
  objectInfoSetFileName(raw, name.substr(0, name.size() - suffix.size()));
  CacheLock table = cacheTableLock();
  return cacheEntryForPhoto(raw);
}

}  // namespace

std::string cacheCompanionSaveName(const CacheEntry& e, Companion c) {
  if (c == Companion::ExtJpeg)
    if (auto beside = previewBesideRaw(e)) return *beside;
  return e.saveLocal + companionSuffix(c);
}

// A writer; the folder is listed outside the table lock.
void cacheRescanCounter() {
  CacheState& s = cacheState();
  if (s.prefix.empty()) {
    CacheLock table = cacheTableLock();
    s.counter = 0;
    return;
  }
  const std::string& folder = cacheDownloadFolderOrCache();
  if (folder.empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  // As the prefix appears at the start of a local name: a leading "." is escaped there.
  std::string prefix = localNameEscape(s.prefix);
  if (prefix.starts_with('.')) prefix.replace(0, 1, "%2E");
  uint32_t next = 0;
  while (dirent* d = ::readdir(dir)) {
    if (d->d_type != DT_REG && d->d_type != DT_UNKNOWN) continue;
    auto n = numberAfterPrefix(d->d_name, prefix);
    if (!n) continue;
    if (d->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(dir), d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    if (*n + 1 > next) next = *n + 1;
  }
  ::closedir(dir);
  CacheLock table = cacheTableLock();
  if (next > s.counter) s.counter = next;
}

int cacheSetDownloadDir(const char* folder) {
  CacheState& s = cacheState();
  CacheLock writer = cacheWriterLock();
  std::string f = folder ? folder : "";
  if (f.size() > kDownloadFolderMax) return 0;
  {
    CacheLock table = cacheTableLock();
    s.downloadFolder = f;
  }
  cacheRescanCounter();
  return 1;
}

int cacheSetDownloadNaming(const char* prefix, bool byName) {
  CacheState& s = cacheState();
  CacheLock writer = cacheWriterLock();
  std::string p = prefix ? prefix : "";
  if (p.size() > kDownloadPrefixMax) return 0;
  {
    CacheLock table = cacheTableLock();
    if (p.empty()) {
      s.prefix.clear();
      s.counter = 0;
      return 1;
    }
    s.prefix = p;
    s.byName = byName;
    if (byName) return 1;
    s.counter = 1;
  }
  cacheRescanCounter();
  return 1;
}

uint32_t cacheDownloadCounter() {
  std::lock_guard lock(cacheState().mutex);
  return cacheState().counter;
}

// With the table lock held (it may advance the counter).
std::string cacheDownloadName(const CacheEntry& e) {
  if (const CacheEntry* raw = pushedPreviewsRaw(e))
    if (auto beside = previewBesideRaw(*raw)) return *beside;
  CacheState& s = cacheState();
  if (s.prefix.empty()) return e.saveLocal;
  std::string fileName = objectInfoFileName(e.record);
  std::string composed;
  if (s.byName) {
    composed = s.prefix + "_" + fileName;
  } else {
    size_t dot = fileName.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
    composed = s.prefix + "_" + std::to_string(s.counter) + ext;
  }
  ++s.counter;
  return localName(composed);
}

std::string cacheUniqueName(const std::string& folder, const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  std::string stem = name.substr(0, dot), ext = name.substr(dot);
  for (uint32_t n = 2; n < 100000; ++n) {
    std::string candidate = stem + "_" + std::to_string(n) + ext;
    struct stat st;
    const std::string path = cacheJoin(folder, candidate);
    bool taken;
    {
      CacheLock table = cacheTableLock();
      taken = cacheIsReserved(path) || cacheClaimedByOther(path, 0);
    }
    if (!taken && ::lstat(path.c_str(), &st) != 0) return candidate;
  }
  return {};
}
