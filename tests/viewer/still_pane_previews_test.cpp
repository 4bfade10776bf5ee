// Raws the still pane cannot decode whole: real camera files cut short (as a partial
// download leaves them) and generated ones. The pane shows the best preview the file holds,
// never a picture LibRaw made of sensor data that is not there, and says so, with the
// file's name, when there is nothing to show.
#include "viewer/still/still_image_view_controller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

#include <string>

#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "tests/model/raw_fixtures.h"
#include "tests/support/qt_test_support.h"
#include "tests/viewer/live_view_fixtures.h"
#include "tests/viewer/still_pane_fixtures.h"
#include "viewer/still/still_decoder.h"

namespace stillpreviews {

using namespace stillpanefix;

// The build's own path; a worktree outside the usual layout names it in the environment.
const QString kRealDir = qEnvironmentVariable("KV_TESTDATA_DIR", QStringLiteral(KV_TESTDATA_DIR)) + "/real";

QByteArray realFile(const char* name) {
  QFile f(kRealDir + QLatin1Char('/') + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct PreviewPane {
  explicit PreviewPane(QSize size = QSize(800, 600)) {
    UserDefaults::standardUserDefaults().setBool(false, kDefaultsQuickRawMode);
    controller.view()->resize(size);
    controller.view()->show();
    QCoreApplication::processEvents();
  }
  ~PreviewPane() { UserDefaults::standardUserDefaults().removeObject(kDefaultsQuickRawMode); }
  bool show(const QByteArray& data, const char* name, uint16_t format) {
    controller.setImage(data, objectInfo(name, format));
    return kvtest::waitUntil([&] { return !controller.decodeInFlight() && controller.decodesAlive() == 0; });
  }
  StillImageViewController controller;
};

// The real A330 ARW holds its first 100 KiB; its IFD0 declares a preview at 155,683
// (530,370 bytes) and the sensor data at 688,128 (8,883,620 bytes). Here the preview is put
// in its place (a generated 1616 x 1080 JPEG) and the file runs on, zero-filled as an
// interrupted download leaves it, to `size`.
QByteArray arwWithPreviewAndNoSensorData(const QByteArray& real, qsizetype size, const QByteArray& preview) {
  QByteArray out = real;
  out.append(QByteArray(155683 - out.size(), '\0'));
  out.append(preview);
  out.append(QByteArray(size - out.size(), '\0'));
  return out;
}

std::string sizeText(QSizeF s) { return std::to_string(int(s.width())) + " x " + std::to_string(int(s.height())); }

// The pane as the screen would show it, at a device pixel ratio; saved for a look when
// KV_STILL_LOOK_DIR names a folder.
QImage renderPreviewPane(QWidget* pane, qreal ratio, const QString& name) {
  QImage out(pane->size() * ratio, QImage::Format_RGB32);
  out.setDevicePixelRatio(ratio);
  out.fill(Qt::magenta);
  pane->render(&out);
  const QString lookDir = qEnvironmentVariable("KV_STILL_LOOK_DIR");
  if (!lookDir.isEmpty()) out.save(QStringLiteral("%1/still-%2-%3x.png").arg(lookDir, name).arg(int(ratio)));
  return out;
}

}  // namespace stillpreviews

using namespace stillpreviews;

TEST(StillPanePreviews, ARawWhoseSensorDataIsNotInTheBytesShowsItsPreview) {
  const QByteArray real = realFile("sony_dslr_a330_header.arw");
  if (real.isEmpty()) GTEST_SKIP() << "no real camera files at " << kRealDir.toStdString();
  const QByteArray preview = encodeJpeg(gradientImage(1616, 1080, 70), 85);
  ASSERT_LE(preview.size(), 530370);
  struct Case {
    const char* name;
    QByteArray data;
    QSize shown;  // the preview's size
  };
  const Case cases[] = {
      // LibRaw opens these and, unchecked, makes a 3880 x 2608 picture of the zeros.
      {"cut inside the sensor data", arwWithPreviewAndNoSensorData(real, 700'000, preview), {1616, 1080}},
      {"zero-filled to its declared end", arwWithPreviewAndNoSensorData(real, 688128 + 8883620, preview), {1616, 1080}},
      // Cut before the preview: the thumbnail the file still holds.
      {"the first 100 KiB", real, {160, 120}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PreviewPane pane;
    StillImageViewController& c = pane.controller;
    ASSERT_TRUE(pane.show(k.data, "DSC00001.ARW", kFormatArw));
    EXPECT_EQ(sizeText(c.shownLogicalSize()), sizeText(k.shown)) << "shown";
    EXPECT_EQ(c.failureNotice(), nullptr);
  }
}

TEST(StillPanePreviews, APictureThatCannotBeMadeShowsTheLargestWholePreviewOrSaysSo) {
  const QByteArray cr2 = realFile("canon_powershot_s90_header.cr2");
  const QByteArray nef = realFile("nikon_d1_header.nef");
  if (cr2.isEmpty() || nef.isEmpty()) GTEST_SKIP() << "no real camera files at " << kRealDir.toStdString();
  struct Case {
    const char* name;
    QByteArray data;
    const char* fileName;
    uint16_t format;
    QSize shown;  // empty: nothing to show, the pane says so
  };
  const Case cases[] = {
      // The S90's large preview strip lies past the 50 KiB; its thumbnail pair (0x0201 /
      // 0x0202, 160 x 120 at 11,264) is inside.
      {"a CR2 cut before its preview strip", cr2, "IMG_0001.CR2", kFormatCr2, {160, 120}},
      {"the same cut after its thumbnail", cr2.left(20000), "IMG_0002.CR2", kFormatCr2, {160, 120}},
      {"the same cut inside its thumbnail", cr2.left(15000), "IMG_0003.CR2", kFormatCr2, {}},
      // The D1 NEF holds only an uncompressed thumbnail and no sensor data.
      {"a NEF with no JPEG at all", nef, "DSC_0004.NEF", kFormatNef, {}},
      {"a CR3 whose track JPEG never arrived", rawfix::cr3WithPreviewBoxOnly(encodeJpeg(gradientImage(480, 320, 10))),
       "IMG_0005.CR3", kFormatCr3, {480, 320}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PreviewPane pane;
    StillImageViewController& c = pane.controller;
    ASSERT_TRUE(pane.show(k.data, k.fileName, k.format));
    EXPECT_EQ(c.oFileNameTextField->text(), QString::fromLatin1(k.fileName));
    const QPoint middle = c.oImageParentView->geometry().center();
    if (!k.shown.isEmpty()) {
      EXPECT_EQ(sizeText(c.shownLogicalSize()), sizeText(k.shown)) << "shown";
      EXPECT_EQ(c.failureNotice(), nullptr);
      if (k.format == kFormatCr2 && k.data.size() == cr2.size()) {
        for (qreal ratio : {1.0, 2.0}) {
          const QImage out = renderPreviewPane(c.view(), ratio, QStringLiteral("cr2-thumbnail"));
          EXPECT_GT(out.pixelColor(middle * ratio).lightness(), 40) << "the thumbnail fills the middle";
        }
      }
      continue;
    }
    EXPECT_TRUE(c.shownImage().isNull());
    EXPECT_NE(c.failureNotice(), nullptr) << "an empty pane says nothing";
    if (!c.failureNotice()) continue;
    EXPECT_TRUE(c.failureNotice()->isVisible());
    EXPECT_TRUE(c.failureNotice()->text().contains(QString::fromLatin1(k.fileName)));
    if (k.format == kFormatNef) {
      for (qreal ratio : {1.0, 2.0}) {
        const QImage out = renderPreviewPane(c.view(), ratio, QStringLiteral("cannot-be-shown"));
        // Light words on the dark pane, around its middle.
        int light = 0;
        for (int x = 0; x < c.oImageParentView->width(); ++x)
          for (int dy = -30; dy <= 30; ++dy)
            light += out.pixelColor(QPoint(x, middle.y() + dy) * ratio).lightness() > 150;
        EXPECT_GT(light, 20) << ratio;
      }
    }
    EXPECT_FALSE(c.oZoom2Button->isEnabled()) << "nothing to zoom";
    EXPECT_FALSE(c.oRotateButton->isVisible()) << "nothing to turn";
    // The next image takes the notice away.
    ASSERT_TRUE(pane.show(encodeJpeg(gradientImage(320, 240)), "DSC_0006.JPG", kFormatJpeg));
    EXPECT_EQ(c.failureNotice(), nullptr);
    EXPECT_FALSE(c.shownImage().isNull());
  }
}

// Live view laid over the pane before the failed decode comes back keeps the pane: the
// words go under it and its buttons stay as live view set them.
TEST(StillPanePreviews, LiveViewStaysOverTheWordsOfAFailedDecode) {
  const QByteArray nef = realFile("nikon_d1_header.nef");
  if (nef.isEmpty()) GTEST_SKIP() << "no real camera files at " << kRealDir.toStdString();
  PreviewPane pane;
  StillImageViewController& c = pane.controller;
  c.setImage(nef, objectInfo("DSC_0007.NEF", kFormatNef));
  c.setLiveViewImage(livefix::cameraJpeg(livefix::flat(Qt::red)), 12);  // before the decode's result is taken
  ASSERT_TRUE(kvtest::waitUntil([&] { return !c.decodeInFlight() && c.decodesAlive() == 0; }));
  QCoreApplication::processEvents();
  ASSERT_NE(c.liveViewImageView(), nullptr);
  QWidget* top = c.oImageParentView->childAt(c.oImageParentView->rect().center());
  EXPECT_TRUE(top == c.liveViewImageView() || c.liveViewImageView()->isAncestorOf(top));
  EXPECT_TRUE(c.oRotateButton->isEnabled());
  EXPECT_TRUE(c.oHistogramButton->isEnabled());
}

namespace stillpreviews {

QImage flatImage(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Renders the pane at 1x and 2x (kept for a look when KV_STILL_LOOK_DIR is set) and
// answers the colours of the shown picture's quadrant middles, read on screen at each.
std::string quadrantsOnScreen(StillImageViewController& c, const QString& name) {
  std::string out;
  for (qreal ratio : {1.0, 2.0}) {
    const QImage screen = renderPreviewPane(c.view(), ratio, name);
    const QSizeF shown = c.shownLogicalSize();
    const QRect parent = c.oImageParentView->geometry();
    const QSizeF fitted = shown.scaled(QSizeF(parent.size()), Qt::KeepAspectRatio);
    const QRectF picture(QPointF(parent.center()) - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    std::string seen;
    for (QPointF f : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)})
      seen += colourName(screen.pixelColor(
          (QPointF(picture.x() + f.x() * picture.width(), picture.y() + f.y() * picture.height()) * ratio).toPoint()));
    out += (out.empty() ? "" : " / ") + seen;
  }
  return out;
}

}  // namespace stillpreviews

// An interrupted download can leave a raw zero-filled up to its declared sensor end, in a
// coding LibRaw unpacks without complaint (one byte a pixel): a picture of the full size,
// black where the zeros are, after seconds of work. Most such files were cut inside the
// sensor data, so what came before the zeros must not hide them. The file's preview is
// the picture; without one, and with sensor data that is there, LibRaw decodes it.
TEST(StillPanePreviews, ARawWhoseSensorDataIsAllZerosShowsItsPreview) {
  const QByteArray preview = encodeJpeg(quadrantImage(1616, 1080), 90);
  auto noise = [](size_t i) { return uint8_t((i * 2654435761u) >> 13); };
  constexpr size_t kSensor = size_t(4928) * 3280;
  // The A55V's sensor data as it arrived up to `cut`, zeros after it.
  auto cutAt = [&](size_t cut) {
    return rawfix::sonyArw(4928, 3280, preview, [&, cut](size_t i) { return i < cut ? noise(i) : uint8_t(0); });
  };
  struct Case {
    const char* name;
    QByteArray data;
    QSize shown;
    const char* quadrants;  // on screen at 1x / 2x; null: not looked at
  };
  const Case cases[] = {
      {"the A55V's 4928 x 3280, zero-filled, with its preview", rawfix::sonyArw(4928, 3280, preview), {1616, 1080},
       "RBGY / RBGY"},
      {"cut 4 KiB into its sensor data, then zeros", cutAt(4096), {1616, 1080}, "RBGY / RBGY"},
      {"cut at 64 KiB, then zeros", cutAt(64 * 1024), {1616, 1080}, nullptr},
      {"cut at 1 MiB, then zeros", cutAt(1024 * 1024), {1616, 1080}, nullptr},
      {"cut at a quarter, then zeros", cutAt(kSensor / 4), {1616, 1080}, nullptr},
      {"cut at half, then zeros", cutAt(kSensor / 2), {1616, 1080}, "RBGY / RBGY"},
      {"zeros and no preview: decoded as before", rawfix::sonyArw(640, 424, {}), {640, 424}, nullptr},
      {"sensor data that is there: decoded", rawfix::sonyArw(640, 424, preview, noise), {640, 424}, nullptr},
      {"the A55V's whole sensor data: decoded", rawfix::sonyArw(4928, 3280, preview, noise), {4928, 3280}, nullptr},
      {"zeros in the first quarter only: decoded",
       rawfix::sonyArw(4928, 3280, preview, [&](size_t i) { return i < kSensor / 4 ? uint8_t(0) : noise(i); }),
       {4928, 3280}, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PreviewPane pane;
    StillImageViewController& c = pane.controller;
    ASSERT_TRUE(pane.show(k.data, "DSC00002.ARW", kFormatArw));
    EXPECT_EQ(sizeText(c.shownLogicalSize()), sizeText(k.shown)) << "shown";
    EXPECT_EQ(c.failureNotice(), nullptr);
    if (k.quadrants) {
      EXPECT_EQ(quadrantsOnScreen(c, QStringLiteral("arw-zero-sensor")), k.quadrants);
    }
  }
}

// A JPEG cut inside its header cannot be decoded, but the EXIF thumbnail inside the cut is
// whole: the pane shows it, turned as the file says, as it would a raw's preview.
TEST(StillPanePreviews, AJpegCutInsideItsHeaderShowsTheThumbnailItHolds) {
  const QByteArray real = realFile("sony_cybershot_rot90.jpg");
  if (real.isEmpty()) GTEST_SKIP() << "no real camera files at " << kRealDir.toStdString();
  // Its 160 x 120 EXIF thumbnail lies at 827 (3,448 bytes), orientation 6.
  const QByteArray made = rawfix::withExifThumbnail(encodeJpeg(gradientImage(1600, 1200, 30)),
                                                    encodeJpeg(quadrantImage(320, 240)));
  struct Case {
    const char* name;
    QByteArray data;
    QSize shown;  // empty: the pane says it cannot be shown
    const char* quadrants;
  };
  const Case cases[] = {
      {"cut just after its thumbnail", real.left(4330), {120, 160}, nullptr},
      {"cut later in its header", real.left(9354), {120, 160}, nullptr},
      {"cut inside its thumbnail", real.left(3000), {}, nullptr},
      {"a made JPEG cut after its APP1 segment", made.left(4 + (uint8_t(made[4]) << 8 | uint8_t(made[5])) + 10),
       {320, 240},
       "RBGY / RBGY"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PreviewPane pane;
    StillImageViewController& c = pane.controller;
    ASSERT_TRUE(pane.show(k.data, "DSC00003.JPG", kFormatJpeg));
    if (k.shown.isEmpty()) {
      EXPECT_TRUE(c.shownImage().isNull());
      EXPECT_NE(c.failureNotice(), nullptr);
      continue;
    }
    EXPECT_EQ(sizeText(c.shownLogicalSize()), sizeText(k.shown)) << "shown";
    EXPECT_EQ(c.failureNotice(), nullptr);
    if (k.quadrants) {
      EXPECT_EQ(quadrantsOnScreen(c, QStringLiteral("jpeg-cut-thumbnail")), k.quadrants);
    }
    if (k.data.size() == 4330)
      for (qreal ratio : {1.0, 2.0}) renderPreviewPane(c.view(), ratio, QStringLiteral("jpeg-cut-real"));
  }
}

// A RAF whose own JPEG is 8 x 8 but holds a whole 160 x 120 EXIF thumbnail: the larger
// picture, not a white square blown up to the pane.
TEST(StillPanePreviews, ARafShowsTheLargerJpegItsOwnTinyOneHolds) {
  const QByteArray own = rawfix::withExifThumbnail(encodeJpeg(flatImage(8, 8, Qt::white)),
                                                   encodeJpeg(quadrantImage(160, 120)));
  PreviewPane pane;
  StillImageViewController& c = pane.controller;
  ASSERT_TRUE(pane.show(rawfix::raf(own), "DSCF0004.RAF", kFormatRaf));
  EXPECT_EQ(sizeText(c.shownLogicalSize()), "160 x 120");
  EXPECT_EQ(c.failureNotice(), nullptr);
  EXPECT_EQ(quadrantsOnScreen(c, QStringLiteral("raf-larger-thumbnail")), "RBGY / RBGY");
}

// The still thumbnail (the histogram's and any small picture of an object) finds the
// preview the pane shows, not only the one the format's rule names.
TEST(StillPanePreviews, AThumbnailOfARawIsThePreviewThePaneShows) {
  const QByteArray cr2 = realFile("canon_powershot_s90_header.cr2");
  if (cr2.isEmpty()) GTEST_SKIP() << "no real camera files at " << kRealDir.toStdString();
  const QByteArray rafOwn = rawfix::withExifThumbnail(encodeJpeg(flatImage(8, 8, Qt::white)),
                                                      encodeJpeg(quadrantImage(160, 120)));
  struct Case {
    const char* name;
    QByteArray data;
    QSize size;
    const char* quadrants;  // null: not looked at
  };
  const Case cases[] = {
      {"an S90 CR2 cut before its preview strip", cr2, {160, 120}, nullptr},
      {"a CR3 whose track JPEG never arrived", rawfix::cr3WithPreviewBoxOnly(encodeJpeg(quadrantImage(480, 320))),
       {256, 170}, "RBGY"},
      {"a RAF whose own JPEG is tiny", rawfix::raf(rafOwn), {160, 120}, "RBGY"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QImage thumb = decodeThumbnail(k.data, 256);
    EXPECT_EQ(sizeText(thumb.size()), sizeText(k.size));
    if (k.quadrants) {
      EXPECT_EQ(quadrantsOf(thumb), k.quadrants);
    }
  }
}
