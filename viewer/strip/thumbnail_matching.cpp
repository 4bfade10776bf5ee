/*
 * Rules for whether a strip item stands for a wanted record: each compares handles, falling back
 * to a bounded file-name comparison only where its own rule says, and one checks that the cache
 * still holds the same photo.
 */
#include "viewer/strip/thumbnail_matching.h"

#include <cstring>

#include "ptp/cache/cache.h"

namespace {

constexpr uint32_t kNoHandle = 0xFFFFFFFF;

// Names compare up to their NUL, bounded by the field, so an unterminated record cannot
// be read past its end.
bool sameName(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
  const size_t la = strnlen(a.fileName, kObjectNameBytes);
  const size_t lb = strnlen(b.fileName, kObjectNameBytes);
  return la == lb && std::memcmp(a.fileName, b.fileName, la) == 0;
}

}  // namespace

bool thumbnailMatchesByItem(const PtpObjectInfoStruct& item, const PtpObjectInfoStruct& wanted) {
  // Example: an item with handle 5 and a wanted record without one compares 5 with 0xFFFFFFFF, so
  // there is no match and names are never compared.
  return item.objectId < kNoHandle ? item.objectId == wanted.objectId : sameName(item, wanted);
}

bool thumbnailMatchesByWanted(const PtpObjectInfoStruct& item, const PtpObjectInfoStruct& wanted) {
  return wanted.objectId < kNoHandle ? item.objectId == wanted.objectId : sameName(item, wanted);
}

bool thumbnailMatchesForDelete(const PtpObjectInfoStruct& item, const PtpObjectInfoStruct& wanted) {
  // When only one side lacks a handle, the handles differ and nothing matches.
  if (item.objectId == kNoHandle && wanted.objectId == kNoHandle) return sameName(item, wanted);
  return item.objectId == wanted.objectId;
}

bool cachedRecordIsStill(const PtpObjectInfoStruct& record) {
  PtpObjectInfoStruct cached{};
  // Any result other than 1 counts as not held.
  if (cacheGetRecord(record, &cached) != 1) return false;
  return objectInfoSamePhoto(cached, record);
}
