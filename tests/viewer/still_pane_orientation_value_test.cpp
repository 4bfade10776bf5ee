// An Orientation tag is whatever number the file puts there: a DOUBLE of -1e30 reaches the
// properties as -9.2e18, an unsigned RATIONAL as 4.3e9. The pane, its thumbnails and the
// strip treat every value that is not exactly 1 to 8 as no orientation, without ever
// converting an out-of-range double (undefined behaviour, which UBSan stops on).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "tests/support/qt_test_support.h"
#include "tests/viewer/still_pane_fixtures.h"
#include "viewer/still/file_orientation.h"
#include "viewer/still/still_decoder.h"
#include "viewer/still/still_image_view_controller.h"
#include "viewer/strip/whole_image_thumbnail.h"

namespace stillorientvalue {

using namespace stillpanefix;

exiffix::Bytes doubleBytes(double v) {
  exiffix::Bytes b(8);
  std::memcpy(b.data(), &v, 8);  // little-endian host, little-endian file
  return b;
}

// An Orientation tag (274) of the given TIFF type holding `payload`.
exiffix::Tiff orientationTag(uint16_t type, exiffix::Bytes payload) {
  exiffix::Tiff t;
  t.ascii(true, 271, "SONY").raw(true, {274, type, 1, std::move(payload)});
  return t;
}
exiffix::Tiff orientationDouble(double v) { return orientationTag(12, doubleBytes(v)); }
exiffix::Tiff orientationRational(uint32_t num, uint32_t den, bool isSigned) {
  exiffix::Tiff t;
  t.ascii(true, 271, "SONY").rational(true, 274, num, den, isSigned);
  return t;
}

// A TIFF-based raw (ARW by its object format) with that Orientation beside its preview
// pair; LibRaw cannot decode it, so the pane shows the preview.
QByteArray rawWithOrientationTags(exiffix::Tiff tags, const QByteArray& preview) {
  auto build = [&](uint32_t offset) {
    exiffix::Tiff t = tags;
    t.longTag(true, 0x0201, offset).longTag(true, 0x0202, uint32_t(preview.size()));
    return t.build();
  };
  const exiffix::Bytes header = build(uint32_t(build(0).size()));
  return QByteArray(reinterpret_cast<const char*>(header.data()), qsizetype(header.size())) + preview +
         QByteArray(64, '\0');
}

std::string orientSizeText(QSizeF s) { return std::to_string(int(s.width())) + " x " + std::to_string(int(s.height())); }

}  // namespace stillorientvalue

using namespace stillorientvalue;

TEST(OrientationValue, OnlyExactlyOneToEightIsAnOrientation) {
  const double none[] = {-9.2e18, 1e10, std::nan(""), 8.5, 0, 9, -1, 0.999, 1e300,
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (double v : none) EXPECT_EQ(orientationFromValue(v), 0) << v;
  for (int o = 1; o <= 8; ++o) EXPECT_EQ(orientationFromValue(double(o)), o);
}

// Through the pane, its thumbnail and the strip: the value counts as none, so the record's
// orientation (6, a quarter turn) applies; a landscape picture comes out portrait.
TEST(StillPaneOrientation, AnOrientationTagOutsideAnyIntegerCountsAsNone) {
  const QByteArray landscape = encodeJpeg(quadrantImage(320, 240), 90);
  struct Case {
    const char* name;
    exiffix::Tiff tags;
  };
  const Case cases[] = {
      {"a DOUBLE of -1e30 (read as -9.2e18)", orientationDouble(-1e30)},
      {"a DOUBLE of 1e10", orientationDouble(1e10)},
      {"a DOUBLE that is not a number", orientationDouble(std::nan(""))},
      {"a signed RATIONAL of INT32_MIN / -1 (2^31)", orientationRational(0x80000000u, 0xFFFFFFFFu, true)},
      {"an unsigned RATIONAL of 4294967295 / 1", orientationRational(0xFFFFFFFFu, 1, false)},
  };
  UserDefaults::standardUserDefaults().setBool(false, kDefaultsQuickRawMode);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QByteArray jpeg = withExif(landscape, k.tags.build());
    const QByteArray raw = rawWithOrientationTags(k.tags, landscape);
    EXPECT_EQ(fileOrientation({reinterpret_cast<const uint8_t*>(jpeg.constData()), size_t(jpeg.size())}), 0);
    for (const auto& [data, name, format] : {std::tuple{jpeg, "DSC00001.JPG", kFormatJpeg},
                                             std::tuple{raw, "DSC00002.ARW", kFormatArw}}) {
      SCOPED_TRACE(name);
      StillImageViewController c;
      c.view()->resize(800, 600);
      c.view()->show();
      c.setImage(data, objectInfo(name, format, 6));
      ASSERT_TRUE(kvtest::waitUntil([&] { return !c.decodeInFlight() && c.decodesAlive() == 0; }));
      EXPECT_EQ(orientSizeText(c.shownLogicalSize()), "240 x 320");
      EXPECT_EQ(c.currentOrientation(), 6);
      EXPECT_EQ(quadrantsOf(c.shownImage()), "GRYB") << "turned a quarter clockwise";
    }
    EXPECT_EQ(quadrantsOf(decodeThumbnail(jpeg, 128)), "RBGY") << "a thumbnail knows no record";
    PtpObjectInfoStruct record{};
    record.objectFormat = kFormatJpeg;
    record.orientation = 6;
    EXPECT_EQ(wholeImageOrientation(jpeg, record), 6) << "the strip";
  }
  UserDefaults::standardUserDefaults().removeObject(kDefaultsQuickRawMode);
}
