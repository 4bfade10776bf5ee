// The preview a raw is shown from when the one its format names is missing or cut off:
// the largest whole JPEG inside the data, and the named one first whenever it is whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "ptp/base/filetypes.h"
#include "tests/ptp/base/filetypes_fixtures.h"

namespace bestpreview {

using fixtures::Bytes;
using fixtures::TiffBuilder;

// SOI, a frame header of w x h (baseline unless told), a scan holding `id` and some
// filler (by default a byte for each 256 pixels claimed, which a real JPEG could hold), EOI.
Bytes sizedJpeg(uint16_t w, uint16_t h, uint8_t id, size_t scanBytes = 0, uint8_t frame = 0xC0) {
  if (scanBytes == 0) scanBytes = std::max<size_t>(8, size_t(w) * h / 256);
  const uint8_t head[] = {0xFF, 0xD8, 0xFF, frame, 0x00, 0x0B, 0x08, uint8_t(h >> 8), uint8_t(h),
                          uint8_t(w >> 8), uint8_t(w), 0x01, 0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00,
                          0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, id};
  Bytes j(sizeof head + scanBytes + 2, 0x5A);
  std::copy(std::begin(head), std::end(head), j.begin());
  j[j.size() - 2] = 0xFF, j[j.size() - 1] = 0xD9;
  return j;
}

// A little-endian CR2-like raw: IFD0's strip pair names `strip` (or an offset past the end),
// a thumbnail pair names `thumb`.
Bytes cr2(const Bytes& strip, const Bytes& thumb, bool stripPastEnd = false) {
  TiffBuilder t(false);
  t.blob("thumb", thumb).blob("strip", strip);
  t.entry(0x0111, 4, 1, stripPastEnd ? std::variant<uint32_t, std::string>(5'000'000u) : "strip");
  t.entry(0x0117, 4, 1, uint32_t(strip.size()));
  t.entry(0x0201, 4, 1, "thumb").entry(0x0202, 4, 1, uint32_t(thumb.size()));
  return t.build();
}

size_t find(const Bytes& hay, const Bytes& needle) {
  return size_t(std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) - hay.begin());
}

}  // namespace bestpreview

using namespace bestpreview;

TEST(BestPreview, TheNamedPreviewWhenWholeElseTheLargestWholeJpeg) {
  const Bytes small = sizedJpeg(64, 48, 1), large = sizedJpeg(320, 240, 2);
  const Bytes wholeStrip = cr2(small, large);
  const Bytes stripPastEnd = cr2({}, small, true);
  Bytes stripCut = cr2(small, large);  // the strip comes last: cut inside it
  stripCut.resize(stripCut.size() - 4);
  // Two JPEGs no rule names: the larger picture wins though it holds fewer bytes.
  Bytes loose = {'I', 'I', 0x2A, 0x00, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes fewPixelsManyBytes = sizedJpeg(32, 32, 3, 4000), manyPixelsFewBytes = sizedJpeg(640, 480, 4, 1200);
  loose.insert(loose.end(), fewPixelsManyBytes.begin(), fewPixelsManyBytes.end());
  loose.insert(loose.end(), manyPixelsFewBytes.begin(), manyPixelsFewBytes.end());
  // A preview holding an EXIF thumbnail in an APP1 segment: the preview itself.
  Bytes nested = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00};
  const Bytes inner = sizedJpeg(160, 120, 5);
  nested.insert(nested.end(), inner.begin(), inner.end());
  nested[5] = uint8_t(2 + inner.size());
  const Bytes outerRest = sizedJpeg(1600, 1200, 6);
  nested.insert(nested.end(), outerRest.begin() + 2, outerRest.end());
  Bytes nestedInRaw = {'I', 'I', 0x2A, 0x00, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  nestedInRaw.insert(nestedInRaw.end(), nested.begin(), nested.end());
  // A RAF whose own JPEG (the first one opening with APP1) is 8 x 8 and holds a 160 x 120
  // thumbnail in that APP1 segment.
  Bytes tinyHolding = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00};
  tinyHolding.insert(tinyHolding.end(), inner.begin(), inner.end());
  tinyHolding[5] = uint8_t(2 + inner.size());
  const Bytes tinyRest = sizedJpeg(8, 8, 7);
  tinyHolding.insert(tinyHolding.end(), tinyRest.begin() + 2, tinyRest.end());
  const std::string rafMagic = "FUJIFILMCCD-RAW 0201FF383501";
  Bytes raf(rafMagic.begin(), rafMagic.end());
  raf.resize(148, 0);
  raf.insert(raf.end(), tinyHolding.begin(), tinyHolding.end());
  raf.resize(raf.size() + 64, 0);
  // Beside it a header claiming 640 x 480 in 36 bytes (over 8,000 pixels a byte): forged.
  Bytes forged = {'I', 'I', 0x2A, 0x00, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes forgedClaim = sizedJpeg(640, 480, 9, 8);
  forged.insert(forged.end(), fewPixelsManyBytes.begin(), fewPixelsManyBytes.end());
  forged.insert(forged.end(), forgedClaim.begin(), forgedClaim.end());
  // A CR2 whose sensor data is a lossless JPEG larger than its preview strip: no picture.
  const Bytes lossless = sizedJpeg(2000, 1500, 8, 8, 0xC3);
  const Bytes stripAndSensor = cr2(small, lossless);

  struct Case {
    const char* name;
    Bytes data;
    uint16_t format;
    Bytes expected;  // empty: none
  };
  const Case cases[] = {
      {"the named strip smaller than a whole thumbnail: the larger", wholeStrip, kFormatCr2, large},
      {"the named JPEG holding a larger thumbnail: the thumbnail", raf, kFormatRaf, inner},
      {"a lossless sensor JPEG is no preview", stripAndSensor, kFormatCr2, small},
      {"the strip past the end: the thumbnail pair", stripPastEnd, kFormatCr2, small},
      {"the strip cut off: the thumbnail pair", stripCut, kFormatCr2, large},
      {"no JPEG named: the most pixels", loose, kFormatNef, manyPixelsFewBytes},
      {"an unknown raw format", loose, kFormatUndefinedRaw, manyPixelsFewBytes},
      {"a claim its bytes cannot hold is no picture", forged, kFormatNef, fewPixelsManyBytes},
      {"a named strip beside a forged larger thumbnail", cr2(small, forgedClaim), kFormatCr2, small},
      {"an EXIF thumbnail inside a preview", nestedInRaw, kFormatArw, nested},
      {"a JPEG without a frame header is no picture", Bytes(fixtures::tinyJpeg()), kFormatNef, {}},
      {"a JPEG without its end", Bytes(small.begin(), small.end() - 2), kFormatNef, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t offset = 9, length = 9;
    const bool found = fileFindBestEmbeddedJpeg(c.data, offset, length, c.format);
    ASSERT_EQ(found, !c.expected.empty());
    if (!found) {
      EXPECT_EQ(offset | length, 0u);
      continue;
    }
    ASSERT_LE(uint64_t(offset) + length, c.data.size());
    EXPECT_EQ(Bytes(c.data.begin() + offset, c.data.begin() + offset + length), c.expected);
    EXPECT_EQ(offset, find(c.data, c.expected));
  }
}

// What a viewer tries in turn when a preview cannot be decoded: the best one, then every
// other whole one, most pixels first; forged claims and lossless frames left out, unless
// the format names it.
TEST(BestPreview, EveryWholePreviewBestFirst) {
  const Bytes small = sizedJpeg(64, 48, 1), large = sizedJpeg(320, 240, 2), middle = sizedJpeg(160, 120, 3);
  const Bytes forgedClaim = sizedJpeg(4000, 3000, 4, 8);
  TiffBuilder t(false);
  t.blob("middle", middle).blob("forged", forgedClaim).blob("strip", small).blob("large", large);
  t.entry(0x0111, 4, 1, "strip").entry(0x0117, 4, 1, uint32_t(small.size()));
  t.entry(0x0201, 4, 1, "middle").entry(0x0202, 4, 1, uint32_t(middle.size()));
  const Bytes raw = t.build();
  auto range = [&](const Bytes& jpeg) { return FileJpegRange{uint32_t(find(raw, jpeg)), uint32_t(jpeg.size())}; };
  const std::vector<FileJpegRange> expected = {range(large), range(middle), range(small)};
  EXPECT_EQ(fileEmbeddedJpegCandidates(raw, kFormatCr2), expected);
  // A named preview with no believable size still comes, last.
  const Bytes named = cr2(forgedClaim, large);
  const std::vector<FileJpegRange> namedLast = {{uint32_t(find(named, large)), uint32_t(large.size())},
                                                {uint32_t(find(named, forgedClaim)), uint32_t(forgedClaim.size())}};
  EXPECT_EQ(fileEmbeddedJpegCandidates(named, kFormatCr2), namedLast);
  EXPECT_TRUE(fileEmbeddedJpegCandidates(Bytes(10, 0), kFormatCr2).empty());
}
