#include "model/photo_check.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <string>

#include "model/exif_image_source.h"

namespace {

std::optional<int64_t> parseExifDate(const std::string& text) {
  // "YYYY:MM:DD HH:MM:SS", as EXIF writes it; anything else is no date.
  const QDateTime when = QDateTime::fromString(QString::fromLatin1(text.c_str()).left(19),
                                               QStringLiteral("yyyy:MM:dd HH:mm:ss"));
  if (!when.isValid()) return std::nullopt;
  return QDateTime(when.date(), when.time(), QTimeZone::utc()).toSecsSinceEpoch();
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
