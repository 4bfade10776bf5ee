// Which of the whole JPEGs a file holds the still pane shows: the largest by the size its
// header claims, unless that claim is more than its bytes can hold, and the next one down
// when a preview cannot be decoded or its decoder meets damage.
#include <gtest/gtest.h>

#include <string>

#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "tests/model/raw_fixtures.h"
#include "tests/support/qt_test_support.h"
#include "tests/viewer/still_pane_fixtures.h"
#include "viewer/still/still_decoder.h"
#include "viewer/still/still_image_view_controller.h"

namespace stillpreviewchoice {

using namespace stillpanefix;

// The position of a JPEG's first segment with this marker, walking its header segments
// (an EXIF thumbnail inside APP1 is skipped with it); -1 when it has none before its scan.
qsizetype jpegSegment(const QByteArray& jpeg, uint8_t marker) {
  for (qsizetype p = 2; p + 4 <= jpeg.size() && uint8_t(jpeg[p]) == 0xFF;) {
    const uint8_t m = uint8_t(jpeg[p + 1]);
    if (m == marker) return p;
    if (m == 0xDA) return -1;
    p += 2 + (uint8_t(jpeg[p + 2]) << 8 | uint8_t(jpeg[p + 3]));
  }
  return -1;
}

// The JPEG with its baseline frame header claiming w x h; its bytes are untouched.
QByteArray claiming(QByteArray jpeg, int w, int h) {
  const qsizetype sof = jpegSegment(jpeg, 0xC0);
  if (sof < 0) return {};
  jpeg[sof + 5] = char(h >> 8), jpeg[sof + 6] = char(h & 0xFF);
  jpeg[sof + 7] = char(w >> 8), jpeg[sof + 8] = char(w & 0xFF);
  return jpeg;
}

// The JPEG with its first Huffman table's code counts overwritten: the table is bogus, the
// segment keeps its length, so the file still runs from SOI to EOI.
QByteArray withDamagedHuffmanTable(QByteArray jpeg) {
  const qsizetype dht = jpegSegment(jpeg, 0xC4);
  if (dht < 0) return {};
  for (int i = 0; i < 16; ++i) jpeg[dht + 5 + i] = char(0xFF);
  return jpeg;
}

struct ChoicePane {
  ChoicePane() {
    UserDefaults::standardUserDefaults().setBool(false, kDefaultsQuickRawMode);
    controller.view()->resize(800, 600);
    controller.view()->show();
    QCoreApplication::processEvents();
  }
  ~ChoicePane() { UserDefaults::standardUserDefaults().removeObject(kDefaultsQuickRawMode); }
  bool show(const QByteArray& data, const char* name, uint16_t format) {
    controller.setImage(data, objectInfo(name, format));
    return kvtest::waitUntil([&] { return !controller.decodeInFlight() && controller.decodesAlive() == 0; });
  }
  StillImageViewController controller;
};

std::string choiceSizeText(QSizeF s) { return std::to_string(int(s.width())) + " x " + std::to_string(int(s.height())); }

// The pane rendered at 1x and 2x (kept for a look when KV_STILL_LOOK_DIR names a folder).
void lookAtChoice(QWidget* pane, const QString& name) {
  const QString dir = qEnvironmentVariable("KV_STILL_LOOK_DIR");
  if (dir.isEmpty()) return;
  for (qreal ratio : {1.0, 2.0}) {
    QImage out(pane->size() * ratio, QImage::Format_RGB32);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::magenta);
    pane->render(&out);
    out.save(QStringLiteral("%1/still-%2-%3x.png").arg(dir, name).arg(int(ratio)));
  }
}

}  // namespace stillpreviewchoice

using namespace stillpreviewchoice;

// A camera JPEG whose main image cannot be decoded but whose EXIF thumbnail is whole: the
// thumbnail, not "cannot be shown" because the main image (the file itself) was the largest.
TEST(StillPanePreviewChoice, AJpegWhoseMainImageCannotBeDecodedShowsItsThumbnail) {
  const QByteArray camera =
      rawfix::withExifThumbnail(encodeJpeg(gradientImage(1600, 1200, 30)), encodeJpeg(quadrantImage(320, 240)));
  struct Case {
    const char* name;
    QByteArray data;
  };
  const Case cases[] = {
      {"its main Huffman table damaged, SOI to EOI", withDamagedHuffmanTable(camera)},
      {"its frame header claiming 20000 x 12000", claiming(camera, 20000, 12000)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_FALSE(k.data.isEmpty());
    ASSERT_EQ(fileJpegLength({reinterpret_cast<const uint8_t*>(k.data.constData()), size_t(k.data.size())}),
              uint32_t(k.data.size()))
        << "runs SOI to EOI";
    ChoicePane pane;
    StillImageViewController& c = pane.controller;
    ASSERT_TRUE(pane.show(k.data, "DSC00001.JPG", kFormatJpeg));
    EXPECT_EQ(choiceSizeText(c.shownLogicalSize()), "320 x 240");
    EXPECT_EQ(c.failureNotice(), nullptr);
    EXPECT_EQ(quadrantsOf(c.shownImage()), "RBGY");
    lookAtChoice(c.view(), QStringLiteral("jpeg-damaged-main"));
  }
}

// An ARW (zero-filled sensor data, so the pane shows a preview) whose 1616 x 1080 preview
// carries an EXIF thumbnail with a forged frame header. A claim its bytes cannot hold does
// not win, for the pane, the thumbnail and sharing; a believable one that decodes damaged
// is passed over for the whole preview.
TEST(StillPanePreviewChoice, ARawThumbnailClaimingMoreThanItHoldsDoesNotWin) {
  const QByteArray thumbnail = encodeJpeg(gradientImage(160, 120, 50), 95);
  struct Case {
    const char* name;
    int w, h;
    bool believable;  // within kJpegMaxPixelsPerByte for its bytes
  };
  const Case cases[] = {
      {"a thumbnail claiming 160 x 65400", 160, 65400, false},
      {"a thumbnail claiming 4000 x 3000", 4000, 3000, false},
      {"a thumbnail claiming 1700 x 1200, damaged when decoded", 1700, 1200, true},
      {"a thumbnail as it is", 160, 120, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QByteArray forged = claiming(thumbnail, k.w, k.h);
    const QByteArray preview = rawfix::withExifThumbnail(encodeJpeg(quadrantImage(1616, 1080), 90), forged);
    const QByteArray arw = rawfix::sonyArw(640, 424, preview);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(arw.constData()), size_t(arw.size()));
    const uint64_t claim = uint64_t(k.w) * uint64_t(k.h);
    ASSERT_EQ(claim <= kJpegMaxPixelsPerByte * uint64_t(forged.size()), k.believable) << forged.size() << " bytes";

    ChoicePane pane;
    StillImageViewController& c = pane.controller;
    ASSERT_TRUE(pane.show(arw, "DSC00002.ARW", kFormatArw));
    EXPECT_EQ(choiceSizeText(c.shownLogicalSize()), "1616 x 1080");
    EXPECT_EQ(c.failureNotice(), nullptr);
    EXPECT_EQ(quadrantsOf(c.shownImage()), "RBGY");
    if (k.h == 65400) lookAtChoice(c.view(), QStringLiteral("arw-forged-thumbnail"));

    const QImage thumb = decodeThumbnail(arw, 256);
    EXPECT_EQ(choiceSizeText(thumb.size()), "256 x 171");
    EXPECT_EQ(quadrantsOf(thumb), "RBGY");
    if (!k.believable) {
      uint32_t offset = 0, length = 0;
      ASSERT_TRUE(fileFindBestEmbeddedJpeg(bytes, offset, length, kFormatArw));
      EXPECT_EQ(offset, uint32_t(arw.indexOf(preview))) << "sharing sends the preview";
    }
  }
}
