// The largest whole JPEG inside a file: what a raw can still show when the preview its
// format's rule names is missing, cut off, never written or smaller (a partial download
// keeps the thumbnail at the front; a CR3's preview box comes before the track the rule
// follows; a RAF's own JPEG may be a tiny one holding a larger EXIF thumbnail).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ptp/base/byte_reader.h"
#include "ptp/base/filetypes.h"

namespace {

// Each candidate is measured up to its end of image, which for a cut-off one means up to
// the end of the data: a bound on candidates bounds the work on hostile data.
constexpr size_t kLargestJpegMaxCandidates = 16;

// Frames a viewer decodes: baseline, extended and progressive, Huffman or arithmetic. A
// lossless frame is sensor data (a CR2's or DNG's), not a picture.
bool isPictureFrame(uint8_t marker) {
  return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

}  // namespace

uint64_t fileJpegPixelArea(std::span<const uint8_t> jpeg) {
  ByteReader r(jpeg);
  uint64_t p = 2;
  while (true) {
    auto ff = r.u8(p), m = r.u8(p + 1);
    if (!ff || !m || *ff != 0xFF) return 0;
    if (*m == 0xFF) {  // fill byte before a marker
      ++p;
      continue;
    }
    if (*m == 0xD8 || *m == 0xD9 || *m == 0xDA) return 0;
    auto len = r.u16be(p + 2);
    if (!len || *len < 2) return 0;
    const bool frame = *m >= 0xC0 && *m <= 0xCF && *m != 0xC4 && *m != 0xC8 && *m != 0xCC;
    if (frame) {
      auto h = r.u16be(p + 5), w = r.u16be(p + 7);
      if (!h || !w || !isPictureFrame(*m)) return 0;
      // A claim its bytes cannot hold (a damaged or forged header) is no picture size.
      const uint64_t area = uint64_t(*h) * *w;
      return area <= kJpegMaxPixelsPerByte * jpeg.size() ? area : 0;
    }
    p += 2 + uint64_t(*len);
  }
}

std::vector<FileJpegRange> fileWholeJpegsBySize(std::span<const uint8_t> data) {
  std::vector<FileJpegRange> found;
  if (!data.data() || data.size() < 4) return found;
  const size_t n = std::min<size_t>(data.size(), UINT32_MAX);
  std::vector<uint64_t> areas;
  size_t candidates = 0;
  for (size_t p = 0; p + 3 < n && candidates < kLargestJpegMaxCandidates; ++p) {
    const void* ff = std::memchr(data.data() + p, 0xFF, n - 3 - p);
    if (!ff) break;
    p = size_t(static_cast<const uint8_t*>(ff) - data.data());
    if (data[p + 1] != 0xD8 || data[p + 2] != 0xFF) continue;
    // A JPEG inside another (an EXIF thumbnail) counts too: the outer one may be the
    // smaller picture.
    ++candidates;
    const uint32_t length = fileJpegLength(data.subspan(p, n - p));
    if (length == 0) continue;
    const uint64_t area = fileJpegPixelArea(data.subspan(p, length));
    if (area == 0) continue;
    // Kept in order, most pixels first: a stable insertion among at most 16.
    size_t at = 0;
    while (at < areas.size() && areas[at] >= area) ++at;
    areas.insert(areas.begin() + long(at), area);
    found.insert(found.begin() + long(at), FileJpegRange{uint32_t(p), length});
  }
  return found;
}

bool fileFindLargestJpeg(std::span<const uint8_t> data, uint32_t& offset, uint32_t& jpegLength) {
  const std::vector<FileJpegRange> found = fileWholeJpegsBySize(data);
  offset = found.empty() ? 0 : found.front().offset;
  jpegLength = found.empty() ? 0 : found.front().length;
  return !found.empty();
}
