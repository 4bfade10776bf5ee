#include "viewer/strip/whole_image_thumbnail.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "model/photo_thumbnail.h"
#include "ptp/base/filetypes.h"
#include "viewer/still/display_first.h"
#include "viewer/still/file_orientation.h"

namespace {

// How long a scaled decode waits for the pane's own decode of the picture on screen.
constexpr std::chrono::milliseconds kDisplayFirstWait{250};

std::span<const uint8_t> bytesOf(const QByteArray& data) {
  return {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())};
}

bool isOrientation(uint8_t value) { return value >= 1 && value <= 8; }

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
  uint8_t tagged = 0;
  // A decode of the same bytes the pane may be decoding for display right now: the picture
  // on screen comes first (one such wait at a time, bounded, and none once the
  // application's end has begun).
  out.bytes = makePhotoThumbnail(data, record, &tagged, [] { DisplayFirst::waitForDisplay(kDisplayFirstWait); });
  out.orientation = chooseOrientation(propertiesOrientation(data), tagged, record);
  return out;
}
