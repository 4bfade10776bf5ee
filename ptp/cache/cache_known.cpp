/*
 * Finds the photo's entry in the cache table, under the table lock, and returns the last component
 * of its saved object's path.
 */
#include "ptp/cache/cache_known.h"

#include "ptp/cache/cache_state.h"

std::optional<std::string> cacheKnownObjectName(const PtpObjectInfoStruct& record) {
  CacheLock table = cacheTableLock();
  const CacheEntry* e = cacheLookupEntry(record);
  if (!e || !e->paths[size_t(Companion::Object)]) return std::nullopt;
  const std::string& path = *e->paths[size_t(Companion::Object)];
  // A path with no slash is returned whole.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
