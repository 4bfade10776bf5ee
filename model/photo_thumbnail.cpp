/*
 * Makes a photo's thumbnail: makePhotoThumbnail first takes the preview embedded in the bytes, and
 * only when none is usable decodes the whole image through scaledThumbnail, fitted into a
 * kWholeImageThumbnailPixels square and written as a JPEG at quality 85. readsAsImage only reads
 * the header, so a raw's preview is checked without being decoded.
 */
#include "model/photo_thumbnail.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <span>
#include <vector>

#include "ptp/base/filetypes.h"

namespace {

// Pictures claiming more pixels than this are not decoded for a thumbnail.
constexpr qint64 kWholeImageMaxPixels = 200'000'000;

bool readsAsImage(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
}

// Decoded straight at the thumbnail's size (a JPEG scales while it decodes), as stored,
// and written as a JPEG.
QByteArray scaledThumbnail(const QByteArray& data) {
  QBuffer in;
  in.setData(data);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  // Orientation is not applied: the thumbnail keeps the pixels' stored layout.
  reader.setAutoTransform(false);
  if (!reader.canRead()) return {};
  const QSize full = reader.size();
  if (full.isValid() && static_cast<qint64>(full.width()) * full.height() > kWholeImageMaxPixels) return {};
  const QSize box(kWholeImageThumbnailPixels, kWholeImageThumbnailPixels);
  if (full.isValid() && (full.width() > box.width() || full.height() > box.height()))
    reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image = reader.read();
  if (image.isNull()) return {};
  // A reader that ignores the scaled size, or gave no size beforehand, still yields a larger
  // image, scaled here.
  if (image.width() > box.width() || image.height() > box.height())
    image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(85);
  // JPEG holds no alpha, so such an image is flattened to RGB32 first.
  if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image)) return {};
  return out;
}

}  // namespace

QByteArray makePhotoThumbnail(const QByteArray& data, const PtpObjectInfoStruct& record, uint8_t* previewOrientation,
                              const std::function<void()>& beforeDecode) {
  std::vector<uint8_t> preview;
  uint8_t tagged = 0;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
  const bool found = fileExtractRawPreview(bytes, &tagged, preview) > 0 && !preview.empty();
  if (previewOrientation) *previewOrientation = tagged;
  QByteArray out;
  if (found) {
    out = QByteArray(reinterpret_cast<const char*>(preview.data()), static_cast<qsizetype>(preview.size()));
    // A raw's preview that can't be read is no thumbnail; others keep what was found.
    if (fileFormatIsRaw(record.objectFormat) && !readsAsImage(out)) out.clear();
  }
  // Reached with no preview found, or with a raw's unreadable preview cleared above.
  if (out.isEmpty()) {
    if (beforeDecode) beforeDecode();
    out = scaledThumbnail(data);
  }
  return out;
}
