#include "model/photo_check.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <ctime>
#include <string>

#include "model/exif_image_source.h"
#include "ptp/base/ptp_codes.h"
#include "ptp/base/response_codes.h"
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

// The device's record for a handle, by PTP GetObjectInfo. Every PTP responder answers it,
// so it is asked whether or not a camera's operation list is known (a share session reads none).
bool deviceRecord(uint32_t handle, PtpObjectInfoStruct& out) {
  ByteBuffer data;
  if (ptpTransactionRaw(PTP_OC_GetObjectInfo, &handle, 1, &data, nullptr) != PTP_RC_OK) return false;
  PtpObjectInfoStruct parsed{};
  if (!ptpParseObjectInfo(&parsed, data.data(), data.size(), PTP_OC_GetObjectInfo)) return false;
  parsed.objectId = handle;
  out = parsed;
  return true;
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

bool devicePhotoIsRecord(const PtpObjectInfoStruct& record, std::span<const uint8_t> bytes, bool extracted) {
  if (bytes.empty()) return false;
  if (!objectInfoHasHandle(record)) return photoBytesAreRecord(record, bytes, extracted);
  PtpObjectInfoStruct earlier = record;
  objectInfoClearPhotoMark(earlier);
  PtpObjectInfoStruct device{};
  if (!deviceRecord(earlier.objectId, device)) return false;
  device.captureDate = asRelayedDate(device.captureDate);
  if (!objectInfoSamePhoto(device, earlier)) return false;
  const PhotoEvidence length = extracted ? PhotoEvidence::None : objectInfoLengthEvidence(earlier, bytes.size());
  if (length == PhotoEvidence::Contradicts) return false;
  const PhotoEvidence capture =
      earlier.captureDate != 0 ? objectInfoCaptureEvidence(earlier, exifCaptureTime(bytes)) : PhotoEvidence::None;
  return capture != PhotoEvidence::Contradicts;
}
