#include "viewer/still/raw_decoder.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "ptp/base/library_log.h"

namespace {

// LibRaw's memory use for one decode is large (the unpacked sensor and the working image),
// so decodes take turns.
std::mutex& rawDecodeMutex() {
  static std::mutex m;
  return m;
}

int cancelOnRequest(void* data, enum LibRaw_progress, int, int) {
  return static_cast<const std::atomic<bool>*>(data)->load(std::memory_order_acquire) ? 1 : 0;
}

// LibRaw's flip code (transpose 4, vertical 2, horizontal 1) as an EXIF orientation.
uint8_t orientationFromFlip(int flip) {
  static constexpr uint8_t kByFlip[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  return flip >= 0 && flip < 8 ? kByFlip[flip] : 0;
}

// LibRaw's own reports of a cut-off or damaged file (it would print them to stderr) go to
// our log as library lines; the decode's result says what the user needs to know.
void logDataError(void*, const char* file, const int offset) {
  const std::string where = file ? file : "raw";
  libraryLog("libraw", offset < 0 ? where + ": Unexpected end of file"
                                    : where + ": data corrupted at " + std::to_string(offset));
}
void logMemoryError(void*, const char* file, const char* where) {
  libraryLog("libraw", std::string(file ? file : "raw") + ": out of memory in " + (where ? where : "?"));
}

struct ProcessedImageDeleter {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// Where LibRaw will read the sensor data from; a size of 0 means that the format does
// not say, and only the start is checked.
bool sensorDataInside(int64_t offset, uint64_t size, size_t available) {
  if (offset < 0 || uint64_t(offset) >= available) return false;
  return size == 0 || size <= available - uint64_t(offset);
}

// Blocks read across the last quarter of the declared sensor data before unpacking: real
// sensor data, even of a black frame, has a non-zero byte in every few KiB (a black level,
// the coding's own headers), so sixteen blocks of 4 KiB tell zero fill from it in
// microseconds. Only the end is looked at: a download cut short and zero-filled to its
// declared end is most often cut inside the sensor data, and whatever arrived before the
// zeros must not hide them.
constexpr size_t kSensorSampleBlocks = 16;
constexpr uint64_t kSensorSampleBytes = 4096;
constexpr uint64_t kSensorSampledPart = 4;  // the last 1/4 of the range

// Whether the sampled blocks of the last quarter of the sensor data (its declared size, or
// up to the end of the data when none is declared) are all zeros. The range lies inside
// the data (sensorDataInside).
bool sensorDataLooksBlank(std::span<const uint8_t> data, uint64_t offset, uint64_t size) {
  const uint64_t whole = size == 0 ? data.size() - offset : size;
  const uint64_t span = std::max<uint64_t>(whole / kSensorSampledPart, std::min(kSensorSampleBytes, whole));
  const uint64_t start = offset + whole - span;
  const uint64_t block = std::min(kSensorSampleBytes, span);
  if (block == 0) return false;
  for (size_t i = 0; i < kSensorSampleBlocks; ++i) {
    const uint8_t* at = data.data() + start + (span - block) * i / (kSensorSampleBlocks - 1);
    if (std::any_of(at, at + block, [](uint8_t b) { return b != 0; })) return false;
  }
  return true;
}

QString librawError(int code) { return QString::fromUtf8(libraw_strerror(code)); }

}  // namespace

RawDecodeOutcome decodeRaw(std::span<const uint8_t> data, bool halfSize, qint64 maxRawPixels,
                           const std::atomic<bool>& cancel, const std::function<bool()>& previewInstead) {
  RawDecodeOutcome out;
  if (data.empty()) {
    out.error = QStringLiteral("The raw file holds no data.");
    return out;
  }
  // A decode cancelled while it waited here stops at LibRaw's first progress report.
  std::lock_guard lock(rawDecodeMutex());
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  raw->set_progress_handler(cancelOnRequest, const_cast<std::atomic<bool>*>(&cancel));
  raw->set_dataerror_handler(logDataError, nullptr);
  raw->set_memerror_handler(logMemoryError, nullptr);
  auto& params = raw->imgdata.params;
  params.user_flip = 0;  // the caller turns the pixels
  params.half_size = halfSize ? 1 : 0;
  params.use_camera_wb = 1;
  params.output_bps = 8;
  // LibRaw does not write to the buffer it reads.
  int rc = raw->open_buffer(const_cast<uint8_t*>(data.data()), data.size());
  if (rc != LIBRAW_SUCCESS) {
    out.cancelled = rc == LIBRAW_CANCELLED_BY_CALLBACK;
    out.error = QStringLiteral("The raw file cannot be read: %1").arg(librawError(rc));
    return out;
  }
  out.opened = true;
  const auto& sizes = raw->imgdata.sizes;
  out.fileOrientation = orientationFromFlip(sizes.flip);
  out.fullSize = QSize(sizes.width, sizes.height);
  if (qint64(sizes.raw_width) * qint64(sizes.raw_height) > maxRawPixels) {
    out.error = QStringLiteral("The raw image is too large to show (%1 x %2 pixels).")
                    .arg(sizes.raw_width)
                    .arg(sizes.raw_height);
    return out;
  }
  // LibRaw reads a cut-off or zero-filled file as if it were whole and makes a picture of
  // what is not there: the sensor data must lie inside the bytes, and unpacking must meet
  // no damage, or the file's own preview is the better picture.
  const auto& unpacker = raw->get_internal_data_pointer()->unpacker_data;
  if (!sensorDataInside(unpacker.data_offset, unpacker.data_size, data.size())) {
    out.sensorDataMissing = true;
    out.error = QStringLiteral("The raw file does not hold its sensor data.");
    return out;
  }
  if (previewInstead && sensorDataLooksBlank(data, uint64_t(unpacker.data_offset), unpacker.data_size) &&
      previewInstead()) {
    out.sensorDataMissing = true;
    out.error = QStringLiteral("The raw file's sensor data is all zeros.");
    return out;
  }
  if ((rc = raw->unpack()) == LIBRAW_SUCCESS && raw->error_count() > 0) {
    out.sensorDataMissing = true;
    out.error = QStringLiteral("The raw file's sensor data is damaged.");
    return out;
  }
  if (rc != LIBRAW_SUCCESS || (rc = raw->dcraw_process()) != LIBRAW_SUCCESS) {
    out.cancelled = rc == LIBRAW_CANCELLED_BY_CALLBACK;
    out.error = QStringLiteral("The raw image cannot be decoded: %1").arg(librawError(rc));
    return out;
  }
  int memError = LIBRAW_SUCCESS;
  std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter> processed(raw->dcraw_make_mem_image(&memError));
  if (!processed || memError != LIBRAW_SUCCESS || processed->type != LIBRAW_IMAGE_BITMAP ||
      processed->bits != 8 || (processed->colors != 3 && processed->colors != 1) ||
      size_t(processed->width) * processed->height * processed->colors > processed->data_size) {
    out.error = QStringLiteral("The raw image cannot be decoded: %1").arg(librawError(memError));
    return out;
  }
  if (cancel.load(std::memory_order_acquire)) {
    out.cancelled = true;
    return out;
  }
  const int w = processed->width, h = processed->height, colors = processed->colors;
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) {
    out.error = QStringLiteral("Not enough memory to show the image.");
    return out;
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = processed->data + size_t(y) * size_t(w) * size_t(colors);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x, in += colors)
      line[x] = colors == 3 ? qRgb(in[0], in[1], in[2]) : qRgb(in[0], in[0], in[0]);
  }
  out.reduced = halfSize;
  if (!halfSize) out.fullSize = image.size();
  out.image = std::move(image);
  return out;
}
