// decodeThumbnail: a small upright picture of an object, from the JPEG itself or the
// preview JPEG a raw carries, never from a full raw decode.
#include <QByteArray>
#include <QImage>
#include <cstring>
#include <span>

#include "ptp/base/filetypes.h"
#include "viewer/still/file_orientation.h"
#include "viewer/still/jpeg_decoder.h"
#include "viewer/still/still_decoder.h"

namespace {

bool hasAt(std::span<const uint8_t> data, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return data.size() >= at + n && std::memcmp(data.data() + at, text, n) == 0;
}

// The raw formats a file's first bytes suggest, most likely first (the object's format is
// not known here). TIFF-based NEF and ARW look alike: NEF's second pair is its larger
// preview, ARW's first.
std::vector<uint16_t> rawFormatsByContent(std::span<const uint8_t> data) {
  if (hasAt(data, 0, "FUJIFILM")) return {kFormatRaf};
  if (hasAt(data, 4, "ftypcrx ")) return {kFormatCr3};
  if (!fileIsTiffByteOrderMark(data)) return {};
  if (hasAt(data, 8, "CR\x02")) return {kFormatCr2};
  return {kFormatNef, kFormatArw, kFormatCr2};
}

// A JPEG decoded to at most maxSide on its longer side (DCT-scaled), as stored.
JpegDecodeOutcome decodeSmall(std::span<const uint8_t> jpeg, int maxSide) {
  const std::atomic<bool> never{false};
  return decodeJpeg(jpeg, QSize(maxSide, maxSide), kStillMaxPixels, never);
}

}  // namespace

QImage decodeThumbnail(const QByteArray& data, int maxSide) {
  if (maxSide <= 0 || data.size() < 2) return {};
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
  JpegDecodeOutcome j;
  std::span<const uint8_t> jpeg;
  uint8_t containerOrientation = 0;
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
    jpeg = bytes;
    j = decodeSmall(jpeg, maxSide);
  } else {
    // The pane's rule: the format's preview unless the file holds a larger whole JPEG, and
    // the next one when a preview cannot be decoded whole. The likely format whose rule
    // finds one is taken, else the most likely.
    const std::vector<uint16_t> formats = rawFormatsByContent(bytes);
    uint32_t offset = 0, length = 0;
    if (!formats.empty()) {
      uint16_t format = formats.front();
      for (uint16_t f : formats)
        if (fileFindEmbeddedJpeg(bytes, offset, length, f)) {
          format = f;
          break;
        }
      JpegDecodeOutcome firstDamaged;
      std::span<const uint8_t> firstDamagedJpeg;
      for (const FileJpegRange& r : fileEmbeddedJpegCandidates(bytes, format)) {
        if (r.offset >= bytes.size()) continue;
        JpegDecodeOutcome d = decodeSmall(bytes.subspan(r.offset), maxSide);
        if (d.image.isNull()) continue;
        if (!d.damaged) {
          j = std::move(d);
          jpeg = bytes.subspan(r.offset);
          break;
        }
        if (firstDamaged.image.isNull()) {
          firstDamaged = std::move(d);
          firstDamagedJpeg = bytes.subspan(r.offset);
        }
      }
      if (j.image.isNull() && !firstDamaged.image.isNull()) {
        j = std::move(firstDamaged);
        jpeg = firstDamagedJpeg;
      }
      if (!jpeg.empty()) containerOrientation = fileOrientation(bytes);
    }
  }
  if (jpeg.empty() || j.image.isNull()) return {};
  uint8_t orientation = fileOrientation(jpeg);
  if (!orientation) orientation = containerOrientation;
  QImage image = j.image;
  if (image.width() > maxSide || image.height() > maxSide)
    image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return applyOrientation(image, orientation);
}
