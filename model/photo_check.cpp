#include "model/photo_check.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "model/exif_image_source.h"
#include "model/photo_thumbnail.h"
#include "ptp/base/ptp_codes.h"
#include "ptp/base/response_codes.h"
#include "ptp/base/sleep.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_state.h"
#include "ptp/protocol/object_info_dataset.h"
#include "ptp/protocol/ptp_transaction.h"

namespace {

std::optional<int64_t> parseExifDate(const std::string& text) {
  // "YYYY:MM:DD HH:MM:SS", as EXIF writes it; anything else is no date.
  const QDateTime when = QDateTime::fromString(QString::fromLatin1(text.c_str()).left(19),
                                               QStringLiteral("yyyy:MM:dd HH:mm:ss"));
  if (!when.isValid()) return std::nullopt;
  return QDateTime(when.date(), when.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

// A capture date GetObjectInfo gave (the camera's wall clock read in this computer's zone)
// as the device's relayed records give it: that wall clock read as UTC.
uint64_t asRelayedDate(uint64_t local) {
  constexpr uint64_t kDay = 86400;
  if (local == 0 || local > uint64_t(INT64_MAX) - kDay) return local;
  const std::time_t t = std::time_t(local);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return local;
  return uint64_t(int64_t(local) + tm.tm_gmtoff);
}

bool isBusy(PtpResponseCode rc) { return rc == PTP_RC_DeviceBusy || rc == PTP_RC_CANON_Busy; }

// One question about a handle. Asked raw, whether or not a camera's operation list is
// known (a share session reads none): every PTP responder answers these. Busy is tried
// once more after a nap, as every transaction is.
PtpResponseCode askDevice(uint16_t op, uint32_t handle, ByteBuffer& data) {
  data.clear();
  PtpResponseCode rc = ptpTransactionRaw(op, &handle, 1, &data, nullptr);
  if (!isBusy(rc)) return rc;
  libSleep(timing().busyRetryDelay.load());
  data.clear();
  return ptpTransactionRaw(op, &handle, 1, &data, nullptr);
}

// The device's record for a handle, by PTP GetObjectInfo; else its answer, or the failure.
PtpResponseCode deviceRecord(uint32_t handle, PtpObjectInfoStruct& out) {
  ByteBuffer data;
  const PtpResponseCode rc = askDevice(PTP_OC_GetObjectInfo, handle, data);
  if (rc != PTP_RC_OK) return rc;
  PtpObjectInfoStruct parsed{};
  if (!ptpParseObjectInfo(&parsed, data.data(), data.size(), PTP_OC_GetObjectInfo)) return ERROR_DATASET;
  parsed.objectId = handle;
  out = parsed;
  return PTP_RC_OK;
}

// PTP's No Thumbnail Present.
constexpr PtpResponseCode kNoThumbnailPresent = 0x2010;

// An answer to GetThumb that says the object has no thumbnail, rather than that the
// question failed.
bool noThumbnail(PtpResponseCode rc, const ByteBuffer& data) {
  return (rc == PTP_RC_OK && data.empty()) || rc == kNoThumbnailPresent || rc == PTP_RC_OperationNotSupported;
}

bool sameBytes(const std::vector<uint8_t>& kept, std::span<const uint8_t> other) {
  return std::equal(kept.begin(), kept.end(), other.begin(), other.end());
}

// Whether the earlier entry's own thumbnail shows the device's photo. The entry holds
// either a thumbnail the device sent or one the viewer made of the photo when it came whole
// without one; nothing records which, so it is told by what it equals. What the photo
// proves by itself comes first: the thumbnail its EXIF embeds, and the one the viewer makes
// of it again (the same bytes give the same thumbnail; of a JPEG cut from a raw, the viewer
// took that JPEG itself). Then the device's thumbnail for the handle. Equal to none: another
// photo, where the viewer's own could be made; else it cannot be told. Nothing to compare
// is no proof.
PtpResponseCode thumbnailShowsEntry(const PtpObjectInfoStruct& record, std::span<const uint8_t> bytes,
                                    bool extracted) {
  PtpObjectInfoStruct entry = record;  // marked: the entry's own thumbnail, or none
  std::vector<uint8_t> kept;
  if (!cacheReadThumb(entry, kept) || kept.empty()) return PTP_RC_InvalidObjectHandle;
  if ((extracted && sameBytes(kept, bytes)) || sameBytes(kept, exifEmbeddedThumbnail(bytes))) return PTP_RC_OK;
  const QByteArray photo(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  const QByteArray made = makePhotoThumbnail(photo, record);
  if (!made.isEmpty() && sameBytes(kept, {reinterpret_cast<const uint8_t*>(made.constData()), size_t(made.size())}))
    return PTP_RC_OK;
  ByteBuffer device;
  const PtpResponseCode rc = askDevice(PTP_OC_GetThumb, record.objectId, device);
  if (rc == PTP_RC_OK && sameBytes(kept, device)) return PTP_RC_OK;
  // Only an answer that the object has no thumbnail leaves it to what the photo proved.
  if (rc != PTP_RC_OK && !noThumbnail(rc, device)) return rc;
  // The whole raw the viewer made its thumbnail from is not at hand for a JPEG cut from it.
  return made.isEmpty() || extracted ? ERROR_GENERAL : PTP_RC_InvalidObjectHandle;
}

}  // namespace

std::optional<int64_t> exifCaptureTime(std::span<const uint8_t> bytes) {
  const std::optional<ExifProperties> properties = exifImageSourceProperties(bytes);
  if (!properties) return std::nullopt;
  if (properties->exif)
    if (auto t = parseExifDate(properties->exif->text("DateTimeOriginal"))) return t;
  if (properties->tiff)
    if (auto t = parseExifDate(properties->tiff->text(kCGImagePropertyTIFFDateTime))) return t;
  return std::nullopt;
}

bool photoBytesAreRecord(const PtpObjectInfoStruct& record, std::span<const uint8_t> bytes, bool extracted) {
  if (bytes.empty()) return false;
  const PhotoEvidence length = extracted ? PhotoEvidence::None : objectInfoLengthEvidence(record, bytes.size());
  // A length that already contradicts spares the EXIF read.
  if (length == PhotoEvidence::Contradicts) return false;
  const PhotoEvidence capture =
      record.captureDate != 0 ? objectInfoCaptureEvidence(record, exifCaptureTime(bytes)) : PhotoEvidence::None;
  return objectInfoEvidenceIsPhoto(length, capture);
}

PtpResponseCode devicePhotoIsRecord(const PtpObjectInfoStruct& record, std::span<const uint8_t> bytes,
                                    bool extracted) {
  if (bytes.empty()) return PTP_RC_InvalidObjectHandle;
  if (!objectInfoHasHandle(record))
    return photoBytesAreRecord(record, bytes, extracted) ? PTP_RC_OK : PTP_RC_InvalidObjectHandle;
  PtpObjectInfoStruct earlier = record;
  objectInfoClearPhotoMark(earlier);
  PtpObjectInfoStruct device{};
  if (const PtpResponseCode rc = deviceRecord(earlier.objectId, device); rc != PTP_RC_OK) return rc;
  device.captureDate = asRelayedDate(device.captureDate);
  if (!objectInfoSamePhoto(device, earlier)) return PTP_RC_InvalidObjectHandle;
  const PhotoEvidence length = extracted ? PhotoEvidence::None : objectInfoLengthEvidence(earlier, bytes.size());
  if (length == PhotoEvidence::Contradicts) return PTP_RC_InvalidObjectHandle;
  const PhotoEvidence capture =
      earlier.captureDate != 0 ? objectInfoCaptureEvidence(earlier, exifCaptureTime(bytes)) : PhotoEvidence::None;
  if (capture == PhotoEvidence::Contradicts) return PTP_RC_InvalidObjectHandle;
  // Records that agree only where one of them does not know (a date or a size missing)
  // could be two photos': what the photos look like tells them apart.
  if (!cacheRecordsProveOne(device, earlier)) return thumbnailShowsEntry(record, bytes, extracted);
  return PTP_RC_OK;
}
