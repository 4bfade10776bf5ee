// Byte ranges, whole objects and the by-name reads.
#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "ptp/base/camera_vendor.h"
#include "ptp/base/ptp_codes.h"
#include "ptp/base/timing.h"
#include "ptp/link/command_vendor.h"
#include "ptp/link/commands.h"
#include "ptp/link/commands_internal.h"
#include "ptp/link/pending_table.h"

using namespace devdetail;

namespace {

// A Canon body whose model index equals this value is always downloaded in ranges by
// devDownloadObject, even when the object is small enough for one GetObject.
constexpr uint8_t kCanonModelByRanges = 251;

// Only these two modes send the record along. Any other mode, 0 included, makes
// devGetExtractedJpeg and devGetExtractedJpegByName send a plain request.
bool relayedByRecord(uint8_t mode) { return mode == RelayModeRelayOnly || mode == RelayModeRelayAndKeep; }

// A record naming a file on the device's card: no handle, the name, all else 0.
PtpObjectInfoStruct nameRecord(const char* name, uint16_t nameLength) {
  // At most kDevRecordNameMaxChars bytes of the name are copied; the rest of fileName stays zero
  // from r{}. The length is the caller's to give: the whole-file download counts the NUL, while
  // the thumbnail and preview reads do not.
  PtpObjectInfoStruct r{};
  r.objectId = kObjectIdNone;
  std::memcpy(r.fileName, name, ::strnlen(name, kDevRecordNameMaxChars));
  r.fileNameLength = nameLength;
  return r;
}

const uint8_t* bytesOf(const PtpObjectInfoStruct& r) { return reinterpret_cast<const uint8_t*>(&r); }

// {u32 offset, u32 length, name and NUL}
ByteBuffer byNameRequest(uint32_t offset, uint32_t length, const char* name) {
  // For example, offset 0, length 100 and name "A.JPG" give 8 + 5 + 1 = 14 bytes, with the NUL
  // copied as the last byte.
  size_t n = std::strlen(name);
  ByteBuffer p(8 + n + 1);
  bytesPutU32(p.data(), offset);
  bytesPutU32(p.data() + 4, length);
  std::memcpy(p.data() + 8, name, n + 1);
  return p;
}

// The delay is loaded on every nap, so a changed busy-retry delay applies from the next retry on.
void napBusy() { std::this_thread::sleep_for(timing().busyRetryDelay.load()); }

// One range of a ranged download, with the DeviceBusy retries. The reply must bring
// between 1 byte and what was asked.
template <class Fetch>
PtpResponseCode fetchRange(Fetch fetch, uint32_t asked, ByteBuffer& chunk) {
  // Only PTP_RC_DeviceBusy is retried, up to kDevBusyTries attempts, with a nap before each
  // attempt but the first. If every attempt is busy, DeviceBusy is returned. Any other code ends
  // the loop at once.
  PtpResponseCode rc = PTP_RC_OK;
  for (uint32_t attempt = 0; attempt < kDevBusyTries; ++attempt) {
    if (attempt > 0) napBusy();
    rc = fetch(chunk);
    if (rc != PTP_RC_DeviceBusy) break;
  }
  if (rc != PTP_RC_OK) return rc;
  // An empty chunk would leave the offset in downloadRanges where it was. A chunk larger than
  // asked would write past the range in out.
  if (chunk.empty() || chunk.size() > asked) return ERROR_BAD_REPLY;
  return PTP_RC_OK;
}

// Reads size bytes in ranges of at most rangeBytes; keep = copy them into out.
template <class FetchAt>
PtpResponseCode downloadRanges(uint32_t size, uint32_t rangeBytes, bool keep, ByteBuffer& out, FetchAt fetchAt) {
  // With keep false (relay only), nothing is allocated and out comes back empty. A size too large
  // to allocate returns ERROR_NO_MEMORY before any request is sent.
  out.clear();
  if (keep) {
    try {
      out.resize(size);
    } catch (const std::bad_alloc&) {
      return ERROR_NO_MEMORY;
    }
  }
  uint32_t offset = 0;
  ByteBuffer chunk;
  while (offset < size) {
    // For example, size 10 and rangeBytes 4 ask for 4, 4, then 2. A short reply of 3 moves the
    // offset to 3, and the next request asks for 4 from there.
    uint32_t asked = std::min(size - offset, rangeBytes);
    // The lambda reads offset and asked by reference, so every retry inside fetchRange asks for
    // the same range.
    PtpResponseCode rc = fetchRange([&](ByteBuffer& c) { return fetchAt(offset, asked, c); }, asked, chunk);
    if (rc != PTP_RC_OK) {
      out.clear();
      return rc;
    }
    // chunk.size() is at most asked, and asked is at most size - offset, so the copy stays inside
    // out.
    if (keep) std::memcpy(out.data() + offset, chunk.data(), chunk.size());
    // Every relay mode moves on by what arrived: the loop always ends.
    offset += static_cast<uint32_t>(chunk.size());
  }
  return PTP_RC_OK;
}

}  // namespace

PtpResponseCode devGetPartialObject(const PtpObjectInfoStruct* record, uint32_t offset, uint32_t length,
                                    ByteBuffer& out, uint8_t relayMode) {
  out.clear();
  if (!record) return ERROR_INVALID_INPUT;
  if (record->objectId != kObjectIdNone) {
    // The request is {handle, offset, length}, 12 bytes in all.
    uint8_t p[12];
    bytesPutU32(p, record->objectId);
    bytesPutU32(p + 4, offset);
    bytesPutU32(p + 8, length);
    if (relayMode == 0) return linkRequest(DeviceOpcodePartialObject, p, sizeof p, out);
    PtpObjectInfoStruct relay = *record;
    objectInfoClearPhotoMark(relay);  // the cache's own; the device gets its record back
    // The relayed record carries this range's offset in sequenceNumber. The request itself is
    // unchanged.
    relay.sequenceNumber = offset;
    return linkRelayRequest(p, sizeof p, DeviceOpcodePartialObject, relayMode, RelayCodePartialObjectInfo,
                            kObjectInfoBytes, bytesOf(relay), out);
  }
  // strnlen is bounded by the field size, so a name without a NUL is not read past fileName.
  if (::strnlen(record->fileName, kObjectNameBytes) > kDevRecordNameMaxChars) return ERROR_INVALID_INPUT;
  ByteBuffer p = byNameRequest(offset, length, record->fileName);
  if (relayMode == 0) return linkRequest(DeviceOpcodePartialObjectByName, p.data(), p.size(), out);
  ByteBuffer name = withNul(record->fileName);
  return linkRelayRequest(p.data(), p.size(), DeviceOpcodePartialObjectByName, relayMode, RelayCodeFileName,
                          static_cast<uint32_t>(name.size()), name.data(), out);
}

PtpResponseCode devDownloadObject(const PtpObjectInfoStruct* record, ByteBuffer& out, uint8_t relayMode) {
  out.clear();
  if (!record) return ERROR_INVALID_INPUT;
  // The size comes from the record, not from the device. A size over the cap is refused before
  // anything is sent.
  const uint32_t size = record->objectCompressedSize;
  if (size > kDevMaxObjectBytes) return ERROR_TOO_LARGE;
  auto hooks = devVendorHooks();
  const uint16_t vendor = camGetVendor();
  const bool canonByRanges = vendor == CameraVendorCanon && camModelIndex() == kCanonModelByRanges;
  // Below kDevGetObjectLimit, one vendor GetObject fetches the object, unless the Canon model
  // above forces ranges.
  if (size < kDevGetObjectLimit && !canonByRanges) {
    if (relayMode != 0) {
      // The record bytes are registered under PTP_OC_GetObject before the hook runs. They are
      // removed right after the retries, whatever the result.
      msgTablePut(PTP_OC_GetObject, bytesOf(*record),
                  PendingRelayHeader{kObjectInfoBytes + 10, relayMode, RelayCodeObjectInfo,
                                     static_cast<uint32_t>(kObjectInfoBytes)});
    }
    PtpResponseCode rc = PTP_RC_OK;
    for (uint32_t attempt = 0; attempt < kDevBusyTries; ++attempt) {
      if (attempt > 0) napBusy();
      out.clear();
      // In relay-only mode the hook gets no buffer: the bytes go onward and none are kept here.
      rc = hooks.getObject(record->objectId, relayMode == RelayModeRelayOnly ? nullptr : &out);
      if (rc != PTP_RC_DeviceBusy) break;
    }
    msgTableRemove(PTP_OC_GetObject);
    if (rc != PTP_RC_OK) out.clear();
    return rc;
  }
  // Recent Canon models use their own range size. Every other body uses kDevRangeBytes.
  const uint32_t range =
      vendor == CameraVendorCanon && hooks.canonIsRecentModel() ? kDevCanonRecentRangeBytes : kDevRangeBytes;
  return downloadRanges(size, range, relayMode != RelayModeRelayOnly, out,
                        [&](uint32_t offset, uint32_t length, ByteBuffer& chunk) {
                          return devGetPartialObject(record, offset, length, chunk, relayMode);
                        });
}

PtpResponseCode devGetObjectSizeByName(const char* name, uint64_t* size) {
  if (!name || !size || !nameFits(name, kDevRecordNameMaxChars)) return ERROR_INVALID_INPUT;
  ByteBuffer p = withNul(name);
  ByteBuffer reply;
  PtpResponseCode rc = requestExact(DeviceOpcodeFileSizeByName, p.data(), p.size(), 8, reply);
  if (rc != PTP_RC_OK) return rc;
  *size = bytesGetU32(reply.data()) | (uint64_t(bytesGetU32(reply.data() + 4)) << 32);
  return PTP_RC_OK;
}

PtpResponseCode devDownloadFileByName(const char* name, ByteBuffer& out, uint8_t relayMode,
                                      const PtpObjectInfoStruct* relayRecord) {
  out.clear();
  if (!name || !nameFits(name, kDevRecordNameMaxChars)) return ERROR_INVALID_INPUT;
  uint64_t announced = 0;
  PtpResponseCode rc = devGetObjectSizeByName(name, &announced);
  if (rc != PTP_RC_OK) return rc;
  // The cap is checked on the 64-bit value, so the narrowing to uint32_t below cannot truncate.
  if (announced > kDevMaxObjectBytes) return ERROR_TOO_LARGE;
  const uint32_t size = static_cast<uint32_t>(announced);
  const uint16_t nameLength = static_cast<uint16_t>(std::strlen(name) + 1);

  // The caller's record (with its photo mark cleared) is relayed only by the single-read path.
  // Ranged reads build a name record that carries the size and the range's offset.
  auto fetchAt = [&](uint32_t offset, uint32_t length, ByteBuffer& chunk, const PtpObjectInfoStruct* given) {
    ByteBuffer p = byNameRequest(offset, length, name);
    if (relayMode == 0) return linkRequest(DeviceOpcodePartialObjectByName, p.data(), p.size(), chunk);
    PtpObjectInfoStruct relay;
    if (given) {
      relay = *given;
      objectInfoClearPhotoMark(relay);
    } else {
      relay = nameRecord(name, nameLength);
      relay.objectCompressedSize = size;
      relay.sequenceNumber = offset;
    }
    return linkRelayRequest(p.data(), p.size(), DeviceOpcodePartialObjectByName, relayMode,
                            RelayCodePartialObjectInfo, kObjectInfoBytes, bytesOf(relay), chunk);
  };

  // A file of at least kDevRangeBytes is read in ranges. A smaller one is read in one request for
  // its whole announced size.
  if (size >= kDevRangeBytes) {
    return downloadRanges(size, kDevRangeBytes, relayMode != RelayModeRelayOnly, out,
                          [&](uint32_t offset, uint32_t length, ByteBuffer& chunk) {
                            return fetchAt(offset, length, chunk, nullptr);
                          });
  }
  rc = fetchAt(0, size, out, relayRecord);
  if (rc != PTP_RC_OK) {
    out.clear();
    return rc;
  }
  // A single reply may not be longer than announced, and it may be empty only when the announced
  // size is 0.
  if (out.size() > size || (out.empty() && size > 0)) {
    out.clear();
    return ERROR_BAD_REPLY;
  }
  return PTP_RC_OK;
}

PtpResponseCode devGetThumbnailByName(const char* name, ByteBuffer& out, uint8_t* orientation, uint8_t relayMode) {
  out.clear();
  if (!name || !orientation || !nameFits(name, kDevRecordNameMaxChars)) return ERROR_INVALID_INPUT;
  ByteBuffer p = withNul(name);
  PtpResponseCode rc;
  if (relayMode != 0) {
    // The relayed record's name length leaves out the NUL.
    PtpObjectInfoStruct relay = nameRecord(name, static_cast<uint16_t>(std::strlen(name)));
    rc = linkRelayRequest(p.data(), p.size(), DeviceOpcodeThumbnailByName, relayMode, RelayCodeObjectInfo,
                          kObjectInfoBytes, bytesOf(relay), out);
  } else {
    rc = linkRequest(DeviceOpcodeThumbnailByName, p.data(), p.size(), out);
  }
  if (rc != PTP_RC_OK) return rc;
  // The first byte is the orientation: a reply without it is not a thumbnail.
  if (out.empty()) return ERROR_BAD_REPLY;
  *orientation = out[0];
  // The orientation byte is dropped, so out holds only the thumbnail's bytes.
  out.erase(out.begin());
  return PTP_RC_OK;
}

PtpResponseCode devGetExtractedJpeg(const PtpObjectInfoStruct* record, ByteBuffer& out, uint8_t relayMode) {
  out.clear();
  if (!record) return ERROR_INVALID_INPUT;
  uint8_t p[4];
  bytesPutU32(p, record->objectId);
  // The request is just the 4-byte handle. The record goes along only in the two record-relaying
  // modes.
  if (!relayedByRecord(relayMode)) return linkRequest(DeviceOpcodeExtractedJpeg, p, sizeof p, out);
  PtpObjectInfoStruct relay = *record;
  objectInfoClearPhotoMark(relay);
  return linkRelayRequest(p, sizeof p, DeviceOpcodeExtractedJpeg, relayMode, RelayCodeObjectInfo, kObjectInfoBytes,
                          bytesOf(relay), out);
}

PtpResponseCode devGetExtractedJpegByName(const char* name, ByteBuffer& out, uint8_t relayMode) {
  out.clear();
  // This by-name read is bounded by kDevNameMaxChars rather than the kDevRecordNameMaxChars that
  // the other by-name reads use.
  if (!name || !nameFits(name, kDevNameMaxChars)) return ERROR_INVALID_INPUT;
  ByteBuffer p = withNul(name);
  if (!relayedByRecord(relayMode)) return linkRequest(DeviceOpcodeExtractedJpegByName, p.data(), p.size(), out);
  PtpObjectInfoStruct relay = nameRecord(name, static_cast<uint16_t>(std::strlen(name)));
  return linkRelayRequest(p.data(), p.size(), DeviceOpcodeExtractedJpegByName, relayMode, RelayCodeObjectInfo,
                          kObjectInfoBytes, bytesOf(relay), out);
}
