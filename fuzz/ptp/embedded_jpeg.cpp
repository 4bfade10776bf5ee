// Arbitrary bytes as a NEF, ARW, CR2, RAF or CR3 (the first byte picks the format): a found
// preview lies inside the data and is one whole JPEG, SOI to its end of image; so does the
// best preview, which is the found one unless the data holds a whole JPEG of more pixels.
#include <cstdlib>

#include "fuzz/fuzz_target.h"
#include "ptp/base/filetypes.h"

KV_FUZZ_TARGET(embedded_jpeg) {
  if (size < 1) return 0;
  static const uint16_t formats[] = {kFormatNef, kFormatArw, kFormatCr2, kFormatRaf, kFormatCr3};
  uint16_t format = formats[data[0] % 5];
  std::span<const uint8_t> bytes(data + 1, size - 1);
  uint32_t offset = 7, length = 7;
  bool found = fileFindEmbeddedJpeg(bytes, offset, length, format);
  if (!found && (offset != 0 || length != 0)) std::abort();
  if (found) {
    if (length < 2 || uint64_t(offset) + length > bytes.size()) std::abort();
    if (bytes[offset] != 0xFF || bytes[offset + 1] != 0xD8) std::abort();
    if (fileJpegLength(bytes.subspan(offset, length)) != length) std::abort();
  }
  uint32_t bestOffset = 7, bestLength = 7;
  bool best = fileFindBestEmbeddedJpeg(bytes, bestOffset, bestLength, format);
  const bool other = found && (bestOffset != offset || bestLength != length);
  if (found && !best) std::abort();
  if (!best && (bestOffset != 0 || bestLength != 0)) std::abort();
  if (best) {
    if (bestLength < 2 || uint64_t(bestOffset) + bestLength > bytes.size()) std::abort();
    if (bytes[bestOffset] != 0xFF || bytes[bestOffset + 1] != 0xD8) std::abort();
    if ((!found || other) && fileJpegLength(bytes.subspan(bestOffset)) != bestLength) std::abort();
    // The named one unless it holds fewer pixels.
    if (other && fileJpegPixelArea(bytes.subspan(bestOffset, bestLength)) <=
                     fileJpegPixelArea(bytes.subspan(offset, length)))
      std::abort();
  }
  return 0;
}
