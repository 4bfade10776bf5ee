/*
 * Counts photos in a session's queued messages, fed one frame at a time in arrival order. Whole
 * photos count at once. A chunk-record relay message is stored so that the chunk reply after it
 * can be checked for reaching the object's end.
 */
#include "share/share_photo_count.h"

#include <cstring>

#include "ptp/base/ptp_codes.h"
#include "ptp/link/commands.h"
#include "ptp/link/link.h"
#include "share/share_decoder.h"

namespace {

// The chunk a message carries, if it carries one.
std::optional<size_t> chunkLength(std::span<const uint8_t> frame) {
  // Byte 4's low four bits pick the message kind, and the inner message starts after the share
  // header.
  const std::span<const uint8_t> inner = frame.subspan(kShareHeaderBytes);
  switch (frame[4] & 0x0F) {
    case ShareMessageKindPtp:
      if (auto m = sharePtpInner(inner);
          m && (m->code == PTP_OC_GetPartialObject || m->code == PTP_OC_CANON_GetPartialObject))
        return m->payload.size();
      break;
    case ShareMessageKindControlResponse:
      if (auto m = shareControlResponseInner(inner);
          m && (m->code == DeviceOpcodePartialObject || m->code == DeviceOpcodePartialObjectByName))
        return m->payload.size();
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

bool SharePhotoCounter::operator()(const ByteBuffer& frame) {
  if (frame.size() < 10) return false;
  if (shareMessageCarriesPhoto(frame)) return true;
  const std::span<const uint8_t> bytes(frame.data(), frame.size());
  if ((frame[4] & 0x0F) == ShareMessageKindRelay) {
    auto m = shareRelayInner(bytes.subspan(kShareHeaderBytes));
    if (!m || m->code != RelayCodePartialObjectInfo) return false;
    // A record too short to copy makes every later chunk count for nothing until a usable record
    // arrives.
    partialUsable_ = m->payload.size() >= kObjectInfoBytes;
    if (!partialUsable_) return false;
    PtpObjectInfoStruct record;
    std::memcpy(&record, m->payload.data(), kObjectInfoBytes);
    ptpObjectInfoToHostOrder(record);
    partial_ = record;
    return false;
  }
  const std::optional<size_t> chunk = chunkLength(bytes);
  if (!chunk || !partialUsable_) return false;
  // Its record was decoded already: counted as the one that completes its photo, so that
  // a quit waits for it rather than ends under it.
  if (!partial_) return true;
  // With a 3000-byte object, sequenceNumber 2000 and a 1000-byte chunk, 3000 >= 3000 completes it,
  // but a 500-byte chunk does not; the uint64_t sum cannot overflow.
  return partial_->objectCompressedSize <= kSharePartialObjectMax &&
         uint64_t(partial_->sequenceNumber) + *chunk >= partial_->objectCompressedSize;
}
