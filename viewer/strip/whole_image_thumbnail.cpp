#include "viewer/strip/whole_image_thumbnail.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "ptp/base/filetypes.h"
#include "viewer/still/display_first.h"
#include "viewer/still/file_orientation.h"

namespace {

// How long a scaled decode waits for the pane's own decode of the picture on screen.
constexpr std::chrono::milliseconds kDisplayFirstWait{250};
// Pictures claiming more pixels than this are not decoded for a thumbnail.
constexpr qint64 kWholeImageMaxPixels = 200'000'000;

std::span<const uint8_t> bytesOf(const QByteArray& data) {
  return {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())};
}

bool isOrientation(uint8_t value) { return value >= 1 && value <= 8; }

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
  reader.setAutoTransform(false);
  if (!reader.canRead()) return {};
  const QSize full = reader.size();
  if (full.isValid() && static_cast<qint64>(full.width()) * full.height() > kWholeImageMaxPixels) return {};
  const QSize box(kWholeImageThumbnailPixels, kWholeImageThumbnailPixels);
  if (full.isValid() && (full.width() > box.width() || full.height() > box.height()))
    reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (image.width() > box.width() || image.height() > box.height())
    image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(85);
  if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image)) return {};
  return out;
}

// The file's own orientation as the pane reads it; 0 when it has none.
uint8_t propertiesOrientation(const QByteArray& data) { return fileOrientation(bytesOf(data)); }

// The pane's rule: the file's properties, else the orientation entry beside a raw's
// preview (when its properties cannot be read), else the record's, else 1.
uint8_t chooseOrientation(uint8_t fromProperties, uint8_t besidePreview, const PtpObjectInfoStruct& record) {
  if (isOrientation(fromProperties)) return fromProperties;
  if (isOrientation(besidePreview)) return besidePreview;
  return isOrientation(record.orientation) ? record.orientation : 1;
}

std::mutex gHookMutex;
std::function<void()>& taskHook() {
  static auto* hook = new std::function<void()>;  // leaked: a task may still look during exit
  return *hook;
}

}  // namespace

void setWholeImageThumbnailTaskHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(gHookMutex);
  taskHook() = std::move(hook);
}

void runWholeImageThumbnailTaskHook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(gHookMutex);
    hook = taskHook();
  }
  if (hook) hook();
}

uint8_t wholeImageOrientation(const QByteArray& data, const PtpObjectInfoStruct& record) {
  const uint8_t own = propertiesOrientation(data);
  if (isOrientation(own)) return own;
  std::vector<uint8_t> preview;
  uint8_t tagged = 0;
  fileExtractRawPreview(bytesOf(data), &tagged, preview);
  return chooseOrientation(0, tagged, record);
}

WholeImageThumbnail makeWholeImageThumbnail(const QByteArray& data, const PtpObjectInfoStruct& record) {
  WholeImageThumbnail out;
  std::vector<uint8_t> preview;
  uint8_t tagged = 0;
  const bool found = fileExtractRawPreview(bytesOf(data), &tagged, preview) > 0 && !preview.empty();
  out.orientation = chooseOrientation(propertiesOrientation(data), tagged, record);
  if (found) {
    out.bytes = QByteArray(reinterpret_cast<const char*>(preview.data()), static_cast<qsizetype>(preview.size()));
    // A raw's preview that can't be read is no thumbnail; others keep what was found.
    if (fileFormatIsRaw(record.objectFormat) && !readsAsImage(out.bytes)) out.bytes.clear();
  }
  if (out.bytes.isEmpty()) {
    // A decode of the same bytes the pane may be decoding for display right now: the
    // picture on screen comes first (one such wait at a time, bounded, and none once the
    // application's end has begun).
    DisplayFirst::waitForDisplay(kDisplayFirstWait);
    out.bytes = scaledThumbnail(data);
  }
  return out;
}
