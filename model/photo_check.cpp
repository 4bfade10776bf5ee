#include "model/photo_check.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdlib>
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
  bool confirmed = false;
  if (!extracted && record.objectCompressedSize != 0) {
    if (bytes.size() != record.objectCompressedSize) return false;
    confirmed = true;
  }
  if (record.captureDate != 0) {
    if (const std::optional<int64_t> taken = exifCaptureTime(bytes)) {
      if (std::llabs(*taken - static_cast<int64_t>(record.captureDate)) > kPhotoCaptureSlackSeconds) return false;
      confirmed = true;
    }
  }
  return confirmed;
}
