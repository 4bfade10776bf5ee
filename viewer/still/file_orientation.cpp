#include "viewer/still/file_orientation.h"

#include "model/exif_image_source.h"

uint8_t orientationFromValue(double value) {
  // Compared as a double first: converting one outside int's range is undefined.
  if (!(value >= 1 && value <= 8)) return 0;
  const int whole = static_cast<int>(value);
  return double(whole) == value ? uint8_t(whole) : 0;
}

uint8_t fileOrientation(std::span<const uint8_t> data) {
  const auto props = exifImageSourceProperties(data);
  if (!props || !props->top.contains(kCGImagePropertyOrientation)) return 0;
  return orientationFromValue(props->top.number(kCGImagePropertyOrientation));
}
