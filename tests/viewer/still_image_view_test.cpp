// The still pane end to end: bytes in through setImage, the decode thread, the scroll view,
// the strip, the buttons and the histogram popover, as the main window drives them.
#include "viewer/still/still_image_view_controller.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QGuiApplication>
#include <QTest>

#include <chrono>
#include <thread>

#include "model/exif_reader.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "tests/support/qt_test_support.h"
#include "tests/viewer/still_pane_fixtures.h"
#include "ui/widgets/popover/sfb_popover.h"
#include "viewer/still/exif_view.h"

namespace {

using namespace stillpanefix;

// A pane on screen at a known size, with "QuickRawMode" as the test wants it.
struct StillPane {
  // The default is written before the view is sized, shown and pumped, so it is in place before
  // any setImage; the destructor removes the key again so one test's mode does not carry into the
  // next.
  explicit StillPane(QSize size = QSize(800, 600), bool quickRawMode = false) {
    UserDefaults::standardUserDefaults().setBool(quickRawMode, kDefaultsQuickRawMode);
    controller.view()->resize(size);
    controller.view()->show();
    // Pumping events lets the show and resize take effect, so the pane has its real size before a
    // test gives it an image.
    QCoreApplication::processEvents();
  }
  ~StillPane() { UserDefaults::standardUserDefaults().removeObject(kDefaultsQuickRawMode); }

  // Returns whatever settle returns, so a pane that never settles within waitUntil's limit fails
  // the caller's ASSERT_TRUE rather than hanging.
  bool showAndWait(const QByteArray& data, std::shared_ptr<PtpObjectInfoClass> info) {
    controller.setImage(data, std::move(info));
    return settle();
  }
  bool settle() {
    // Settled requires both no decode in flight and no decode still alive, so a decode that has
    // finished but is still held counts as unsettled.
    return kvtest::waitUntil([&] { return !controller.decodeInFlight() && controller.decodesAlive() == 0; });
  }

  // As a member, the controller is built before the constructor body runs, so the QuickRawMode
  // value written there only affects what the controller does after construction.
  StillImageViewController controller;
};

// Counts match only when the total pixel count and all three channel tallies are equal, compared
// field by field.
bool sameCounts(const ChannelCounts& a, const ChannelCounts& b) {
  return a.pixels == b.pixels && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

// A 1600x1200 JPEG in an 800x600 pane keeps its header size for layout while its pixels come from
// a reduced decode.
TEST(StillPane, ShowsAJpegFittedWithItsNameStripAndAHistogramOfTheShownPixels) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  const QByteArray jpeg = withExif(encodeJpeg(gradientImage(1600, 1200)), shootingData(1).build());
  ASSERT_TRUE(pane.showAndWait(jpeg, objectInfo("DSC_0001.JPG", kFormatJpeg)));

  ASSERT_FALSE(c.shownImage().isNull());
  // Laid out at the header's size, drawn from a decode no smaller than the pane's pixels.
  EXPECT_EQ(c.shownLogicalSize(), QSizeF(1600, 1200));
  // The decode is reduced, yet it is at least as large as the image parent view in both
  // directions, so the fitted image is never stretched up.
  EXPECT_LT(c.shownImage().width(), 1600);
  EXPECT_GE(c.shownImage().width(), c.oImageParentView->width());
  EXPECT_GE(c.shownImage().height(), c.oImageParentView->height());
  // A zoom factor of 0 stands for fit here, which goes with the fit button being current and
  // having state 1.
  EXPECT_EQ(c.imageScrollView()->zoomFactor(), 0.0f);
  EXPECT_FALSE(c.isZoomed());
  EXPECT_EQ(c.currentZoomButton(), c.oZoomFitButton);
  EXPECT_EQ(c.oZoomFitButton->state(), 1);
  // When fitted, the scroll view fills its parent exactly.
  EXPECT_EQ(c.imageScrollView()->geometry(), c.oImageParentView->rect());
  EXPECT_TRUE(c.oRotateButton->isVisible());
  EXPECT_TRUE(c.oZoom2Button->isEnabled());

  EXPECT_EQ(c.oFileNameTextField->text(), QStringLiteral("DSC_0001.JPG"));
  // The strip's label is looked up by object name and only exists once the metadata has been read,
  // so the test waits for it.
  ASSERT_TRUE(kvtest::waitUntil([&] { return c.oExifView->findChild<QLabel*>("exifLabel") != nullptr; }));
  const QString strip = c.oExifView->findChild<QLabel*>("exifLabel")->text();
  EXPECT_TRUE(strip.contains("1/125")) << strip.toStdString();
  EXPECT_TRUE(strip.contains("5.6")) << strip.toStdString();
  // 1600 x 1200 = 1,920,000 pixels, which appears as 1.9MP.
  EXPECT_TRUE(strip.contains("1.9MP")) << strip.toStdString();

  // The first toggle shows the popover. Its counts are filled in later, which is why there is a
  // wait two lines below.
  c.toggleHistogram();
  ASSERT_NE(c.histogramPopover(), nullptr);
  EXPECT_TRUE(c.histogramPopover()->isVisible());
  ASSERT_TRUE(kvtest::waitUntil([&] { return c.histogramCounts().has_value(); }));
  // For a JPEG, the histogram must equal a direct count of the shown pixels, so it describes what
  // is on screen.
  EXPECT_TRUE(sameCounts(*c.histogramCounts(), HistogramView::countChannels(c.shownImage())));
  EXPECT_TRUE(c.oHistogramView->layer(HistogramView::Red).hasPath);
  c.toggleHistogram();
  // Finishing the hide animation makes isVisible report the end state straight away.
  c.histogramPopover()->finishAnimations();
  EXPECT_FALSE(c.histogramPopover()->isVisible());
}

TEST(StillPane, ARawTakesItsHistogramFromTheEmbeddedJpegUnlessQuickRawModeIsOn) {
  // The preview is larger than the pane: the shown decode is reduced, the histogram's is not.
  const QImage preview = gradientImage(1280, 960, 90);
  // At 1280x960, the embedded preview is larger than the 400x336 pane used below, so the shown
  // decode must be reduced.
  const QByteArray raw = rawWithPreview(encodeJpeg(preview));
  struct Case {
    bool quickRawMode;
    bool spinner;
    bool fromPreview;
  };
  // With QuickRawMode off, a spinner shows and the histogram counts the whole preview. With it on,
  // there is no spinner and the histogram counts only the reduced pixels on screen.
  for (const Case& k : {Case{false, true, true}, Case{true, false, false}}) {
    StillPane pane(QSize(400, 336), k.quickRawMode);
    StillImageViewController& c = pane.controller;
    c.setImage(raw, objectInfo("DSC_0002.ARW", kFormatArw));
    // This check runs straight after setImage, before any events are processed, so it sees whether
    // the spinner was raised synchronously.
    EXPECT_EQ(c.hud() != nullptr, k.spinner) << k.quickRawMode;
    ASSERT_TRUE(pane.settle());
    ASSERT_FALSE(c.shownImage().isNull()) << k.quickRawMode;
    // The decode's hold on the spinner comes back through the pane's mailbox, a turn of the
    // event loop after the decode has gone.
    EXPECT_TRUE(kvtest::waitUntil([&] { return c.hud() == nullptr; }));
    EXPECT_EQ(c.shownLogicalSize(), QSizeF(1280, 960));
    ASSERT_LT(c.shownImage().width(), 1280) << "the pane shows a reduced decode";

    c.toggleHistogram();
    ASSERT_TRUE(kvtest::waitUntil([&] { return c.histogramCounts().has_value(); }));
    // In the preview case, 1280 x 960 = 1,228,800 pixels are expected. Otherwise the expected
    // count is the shown width times height, multiplied in 64 bits.
    const uint64_t expected = k.fromPreview ? 1280u * 960u : uint64_t(c.shownImage().width()) * c.shownImage().height();
    EXPECT_EQ(c.histogramCounts()->pixels, expected) << k.quickRawMode;
  }
}

// Twenty images are set back to back to show that live decodes stay bounded and that the last
// image set is the one that wins.
TEST(StillPane, ABurstKeepsTwoDecodesAtMostAndEndsOnTheLastImage) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  std::vector<QByteArray> images;
  // Each image grows by 20x10 and gets its own gradient seed, so the last one (1280x890, seed 228)
  // can be told apart by both its size and its pixels.
  for (int i = 0; i < 20; ++i) images.push_back(encodeJpeg(gradientImage(900 + 20 * i, 700 + 10 * i, 12 * i)));
  for (int i = 0; i < 20; ++i) {
    c.setImage(images[i], objectInfo(("DSC_1" + std::to_string(i) + ".JPG").c_str(), kFormatJpeg));
    // The bound is checked after every setImage. On every fifth image (i = 4, 9, 14, 19), events
    // are pumped so some results arrive mid-burst and must not take over.
    ASSERT_LE(c.decodesAlive(), 2u) << i;
    // Let a few results arrive mid-burst: stale ones must not show.
    if (i % 5 == 4) QCoreApplication::processEvents();
  }
  ASSERT_TRUE(pane.settle());
  // 900 + 20*19 by 700 + 10*19 gives 1280x890, the size of the last image.
  EXPECT_EQ(c.shownLogicalSize(), QSizeF(900 + 20 * 19, 700 + 10 * 19));
  // "DSC_1" plus the number 19 gives DSC_119.JPG.
  EXPECT_EQ(c.oFileNameTextField->text(), QStringLiteral("DSC_119.JPG"));
  // The pixels are the last image's, not an earlier one laid out at its size.
  const QImage last = gradientImage(900 + 20 * 19, 700 + 10 * 19, 12 * 19)
                          .scaled(c.shownImage().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The reference is the last image scaled to the shown size, probed a third of the way across and
  // halfway down; red must match within 12.
  const QPoint probe(c.shownImage().width() / 3, c.shownImage().height() / 2);
  EXPECT_NEAR(qRed(c.shownImage().pixel(probe)), qRed(last.pixel(probe)), 12);
}

// The image shown goes with its scroll view when the next one comes, so the next decode
// writes into pixels already mapped rather than fresh pages.
TEST(StillPane, TheNextImageDecodesIntoTheBufferTheShownOneLeaves) {
  // Two images of the same size are shown in the same pane, so the second decode can fit into the
  // first's buffer.
  StillPane pane;
  StillImageViewController& c = pane.controller;
  ASSERT_TRUE(pane.showAndWait(encodeJpeg(gradientImage(1600, 1200, 0)), objectInfo("DSC_0030.JPG", kFormatJpeg)));
  // The first image's pixel address is kept so the second image's pixels can be compared against
  // it.
  const void* first = c.shownImage().constBits();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(pane.showAndWait(encodeJpeg(gradientImage(1600, 1200, 200)), objectInfo("DSC_0031.JPG", kFormatJpeg)));
  // The same address means the second image's pixels sit in the buffer the first one left behind.
  EXPECT_EQ(static_cast<const void*>(c.shownImage().constBits()), first);
  const QImage want = gradientImage(1600, 1200, 200).scaled(c.shownImage().size(), Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation);
  const QPoint probe(c.shownImage().width() / 3, c.shownImage().height() / 2);
  // Matching red and blue against the seed-200 gradient shows that the buffer holds new pixels,
  // not what the seed-0 image left there.
  EXPECT_NEAR(qRed(c.shownImage().pixel(probe)), qRed(want.pixel(probe)), 12);
  EXPECT_NEAR(qBlue(c.shownImage().pixel(probe)), qBlue(want.pixel(probe)), 12);
}

TEST(StillPane, ClearingDuringADecodeShowsNothingAndTheStaleResultHidesItsSpinner) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  const QByteArray raw = rawWithPreview(encodeJpeg(gradientImage(2000, 1500)));
  c.setImage(raw, objectInfo("DSC_0003.ARW", kFormatArw));
  // A QPointer becomes null if the HUD is deleted, so the wait below passes whether the spinner is
  // destroyed or merely finished.
  QPointer<MBProgressHUD> hud = c.hud();
  ASSERT_NE(hud, nullptr);
  const uint64_t before = c.generation();
  c.clearImage();
  // clearImage raises the generation, which marks the raw decode still running as stale.
  EXPECT_GT(c.generation(), before);
  EXPECT_EQ(c.currentObjectInfo(), nullptr);
  ASSERT_TRUE(pane.settle());
  ASSERT_TRUE(kvtest::waitUntil([&] { return hud.isNull() || hud->isFinished(); })) << "the spinner stays up";
  // An extra turn of the event loop gives any stale result the chance to arrive, so the checks
  // below would catch it being shown.
  QCoreApplication::processEvents();
  EXPECT_TRUE(c.shownImage().isNull());
  // With nothing shown there is no scroll view, and the zoom buttons are disabled.
  EXPECT_EQ(c.imageScrollView(), nullptr);
  EXPECT_FALSE(c.oZoom1Button->isEnabled());

  // Another image right after a clear shows itself, not the stale one.
  const QByteArray jpeg = encodeJpeg(gradientImage(300, 200));
  // The raw is set and cleared again, leaving its stale decode running under the 300x200 JPEG that
  // follows; only the JPEG may show.
  c.setImage(raw, objectInfo("DSC_0003.ARW", kFormatArw));
  c.clearImage();
  ASSERT_TRUE(pane.showAndWait(jpeg, objectInfo("DSC_0004.JPG", kFormatJpeg)));
  EXPECT_EQ(c.shownLogicalSize(), QSizeF(300, 200));
  // The stale raw decode's hold on the spinner must still be released.
  EXPECT_TRUE(kvtest::waitUntil([&] { return c.hud() == nullptr; }));
}

TEST(StillPane, AStaleResultNeverShowsUnderTheNextImage) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  c.setImage(encodeJpeg(gradientImage(640, 480)), objectInfo("DSC_0020.JPG", kFormatJpeg));
  // The first decode ends and its result waits in the queue, undelivered.
  while (c.decodesAlive() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The next object's bytes decode to nothing: whatever the pane shows now would be stale.
  c.setImage(QByteArray("not an image at all"), objectInfo("DSC_0021.JPG", kFormatJpeg));
  // The first decode had finished and its result was queued but undelivered, since the sleep loop
  // above pumps no events. The undecodable bytes that follow must leave the 640x480 result
  // unshown.
  ASSERT_TRUE(pane.settle());
  QCoreApplication::processEvents();
  EXPECT_EQ(c.oFileNameTextField->text(), QStringLiteral("DSC_0021.JPG"));
  // Checking both the name and a null image shows that the late 640x480 result was dropped rather
  // than shown under DSC_0021.
  EXPECT_TRUE(c.shownImage().isNull()) << "the earlier image shows under the later one's name";
}

TEST(StillPane, SetImageFromAnotherThreadHopsToTheGuiThread) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  const QByteArray jpeg = encodeJpeg(gradientImage(320, 240));
  // setImage is called on a plain std::thread and joined. The shown image is then polled for, not
  // checked straight after join.
  std::thread worker([&] { c.setImage(jpeg, objectInfo("DSC_0005.JPG", kFormatJpeg)); });
  worker.join();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !c.shownImage().isNull(); }));
  EXPECT_EQ(c.shownLogicalSize(), QSizeF(320, 240));
  // clearImage from another thread likewise takes effect later, and is seen as the scroll view
  // going away.
  std::thread clearer([&] { c.clearImage(); });
  clearer.join();
  ASSERT_TRUE(kvtest::waitUntil([&] { return c.imageScrollView() == nullptr; }));
}

TEST(StillPane, OrientationSixShowsTurnedClockwiseAndRotationCyclesQuarterTurns) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  // Stored: red, blue over green, yellow. Each quarter turn clockwise moves every corner on.
  const QByteArray jpeg = withExif(encodeJpeg(quadrantImage(160, 80)), shootingData(6).build());
  // The 160x80 quadrant image is tagged orientation 6, so it must first show turned clockwise,
  // 80x160.
  ASSERT_TRUE(pane.showAndWait(jpeg, objectInfo("DSC_0006.JPG", kFormatJpeg)));
  struct Step {
    uint8_t orientation;
    QSize size;
    const char* quadrants;
  };
  // Corners are read top-left, top-right, bottom-left, bottom-right; stored order is RBGY. A
  // clockwise quarter turn of RBGY gives GRYB. Each further turn steps the orientation 6, 3, 8, 1
  // and back to 6, with the width and height swapping each time.
  const Step steps[] = {{6, {80, 160}, "GRYB"}, {3, {160, 80}, "YGBR"}, {8, {80, 160}, "BYRG"},
                        {1, {160, 80}, "RBGY"}, {6, {80, 160}, "GRYB"}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    // The first step checks the image as first shown, before any rotation.
    if (i > 0) {
      c.rotateImage();
      // Rotating may need a new decode, so the test settles before checking.
      ASSERT_TRUE(pane.settle());
    }
    EXPECT_EQ(c.currentOrientation(), steps[i].orientation) << i;
    EXPECT_EQ(c.shownImage().size(), steps[i].size) << i;
    EXPECT_EQ(c.shownLogicalSize(), QSizeF(steps[i].size)) << i;
    EXPECT_EQ(quadrantsOf(c.shownImage()), steps[i].quadrants) << i;
  }
}

TEST(StillPane, AMirroredImageDoesNotRotate) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  const QByteArray jpeg = withExif(encodeJpeg(quadrantImage(160, 80)), shootingData(2).build());
  ASSERT_TRUE(pane.showAndWait(jpeg, objectInfo("DSC_0007.JPG", kFormatJpeg)));
  // Orientation 2 is a left-right mirror, so the stored RBGY shows as BRYG.
  ASSERT_EQ(c.currentOrientation(), 2);
  ASSERT_EQ(quadrantsOf(c.shownImage()), "BRYG");
  const uint64_t generation = c.generation();
  c.rotateImage();
  // An unchanged generation shows that rotateImage asked for nothing on a mirrored image.
  EXPECT_EQ(c.generation(), generation) << "nothing was asked of the decode thread";
  ASSERT_TRUE(pane.settle());
  EXPECT_EQ(c.currentOrientation(), 2);
  EXPECT_EQ(quadrantsOf(c.shownImage()), "BRYG");
}

TEST(StillPane, ZoomButtonsGoByTheirTags) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  ASSERT_TRUE(pane.showAndWait(encodeJpeg(gradientImage(640, 480)), objectInfo("DSC_0008.JPG", kFormatJpeg)));
  struct Case {
    SYFlatButton* button;
    float factor;
  };
  // Buttons are clicked in a mixed order that ends on fit, whose factor is 0.
  for (const Case& k : {Case{c.oZoom2Button, 2}, Case{c.oZoom0_5Button, 0.5f}, Case{c.oZoom4Button, 4},
                        Case{c.oZoom1Button, 1}, Case{c.oZoomFitButton, 0}}) {
    // The click lands at (5,5) inside the button.
    QTest::mouseClick(k.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(c.imageScrollView()->zoomFactor(), k.factor) << k.button->objectName().toStdString();
    EXPECT_EQ(c.isZoomed(), k.factor != 0);
    EXPECT_EQ(c.currentZoomButton(), k.button);
    // After each click, exactly the clicked button has state 1 and every other zoom button has
    // state 0.
    for (SYFlatButton* b : {c.oZoomFitButton, c.oZoom0_5Button, c.oZoom1Button, c.oZoom2Button, c.oZoom4Button})
      EXPECT_EQ(b->state(), b == k.button ? 1 : 0) << b->objectName().toStdString();
  }
  // The current button pressed again stays on and changes nothing.
  QTest::mouseClick(c.oZoomFitButton, Qt::LeftButton, {}, QPoint(5, 5));
  // Pressing the current fit button again keeps it on and does not zoom.
  EXPECT_EQ(c.oZoomFitButton->state(), 1);
  EXPECT_FALSE(c.isZoomed());

  // A standalone button carrying each of these tags makes zoomFactorFromButton return 0, the same
  // as fit.
  SYFlatButton other;
  for (int tag : {0, 5, -1, 99}) {
    other.setProperty("tag", tag);
    EXPECT_EQ(c.zoomFactorFromButton(&other), 0.0) << tag;
  }
}

TEST(StillPane, DoubleClickOnAFittedImageZoomsToTheLastFactor) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  ASSERT_TRUE(pane.showAndWait(encodeJpeg(gradientImage(640, 480)), objectInfo("DSC_0009.JPG", kFormatJpeg)));
  CT_ImageScrollView* scroll = c.imageScrollView();
  const QPoint middle = scroll->rect().center();
  // The first double click on a fitted image, before any zoom button has been used, goes to 1.0
  // and makes the 1x button current.
  QTest::mouseDClick(scroll, Qt::LeftButton, {}, middle);
  EXPECT_EQ(scroll->zoomFactor(), 1.0f) << "1.0 before any button was used";
  EXPECT_EQ(c.currentZoomButton(), c.oZoom1Button);
  // A double click on a zoomed image goes back to fit.
  QTest::mouseDClick(scroll, Qt::LeftButton, {}, middle);
  EXPECT_EQ(scroll->zoomFactor(), 0.0f);
  EXPECT_EQ(c.currentZoomButton(), c.oZoomFitButton);

  QTest::mouseClick(c.oZoom4Button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(c.oZoomFitButton, Qt::LeftButton, {}, QPoint(5, 5));
  // Pressing 4x and then fit leaves 4 as the last factor, so this double click goes back to 4x.
  QTest::mouseDClick(scroll, Qt::LeftButton, {}, middle);
  EXPECT_EQ(scroll->zoomFactor(), 4.0f);
  EXPECT_EQ(c.currentZoomButton(), c.oZoom4Button);
}

TEST(StillPane, ZoomingPastTheReducedDecodeBringsTheFullOneInPlace) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  ASSERT_TRUE(pane.showAndWait(encodeJpeg(gradientImage(3000, 2000)), objectInfo("DSC_0010.JPG", kFormatJpeg)));
  const QSize reduced = c.shownImage().size();
  // 3000x2000 in an 800x600 pane shows a reduced decode.
  ASSERT_LT(reduced.width(), 3000);

  // Half size still fits in the reduced pixels? Then no full decode yet.
  const bool halfNeedsMore = reduced.width() < 1500;
  // Half size needs 1500 pixels across, so a full decode should start only when the reduced width
  // is below that.
  QTest::mouseClick(c.oZoom0_5Button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(c.decodeInFlight(), halfNeedsMore);
  ASSERT_TRUE(pane.settle());

  QTest::mouseClick(c.oZoom1Button, Qt::LeftButton, {}, QPoint(5, 5));
  // The scroll origin and document size are recorded right after the 1x click, before the full
  // decode arrives. They must be unchanged once it is swapped in, so the view does not jump.
  const QPointF origin = c.imageScrollView()->scrollOrigin();
  const QSizeF document = c.imageScrollView()->documentSize();
  ASSERT_TRUE(pane.settle());
  // At 1x, the full 3000x2000 pixels replace the reduced ones.
  EXPECT_EQ(c.shownImage().size(), QSize(3000, 2000));
  EXPECT_EQ(c.shownLogicalSize(), QSizeF(3000, 2000));
  EXPECT_EQ(c.imageScrollView()->zoomFactor(), 1.0f);
  EXPECT_EQ(c.imageScrollView()->scrollOrigin(), origin);
  EXPECT_EQ(c.imageScrollView()->documentSize(), document);

  // Fitting again and zooming keeps the full pixels: nothing more to decode.
  QTest::mouseClick(c.oZoomFitButton, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(c.oZoom2Button, Qt::LeftButton, {}, QPoint(5, 5));
  // With the full pixels already held, going to fit and then 2x starts no decode.
  EXPECT_FALSE(c.decodeInFlight());
}

TEST(StillPane, AFittedImageInAGrowingPaneGetsEnoughPixels) {
  StillPane pane(QSize(400, 336));
  StillImageViewController& c = pane.controller;
  ASSERT_TRUE(pane.showAndWait(encodeJpeg(gradientImage(3200, 2400)), objectInfo("DSC_0013.JPG", kFormatJpeg)));
  const QSize small = c.shownImage().size();
  // 3200x2400 in a 400x336 pane decodes below 1600 wide.
  ASSERT_LT(small.width(), 1600);
  // After the pane grows, the checks below expect at least 1600x1200 pixels.
  c.view()->resize(1600, 1236);
  QCoreApplication::processEvents();
  ASSERT_TRUE(pane.settle());
  EXPECT_GE(c.shownImage().width(), 1600);
  EXPECT_GE(c.shownImage().height(), 1200);
  EXPECT_EQ(c.shownLogicalSize(), QSizeF(3200, 2400));
  EXPECT_FALSE(c.isZoomed());
  // Shrinking again keeps the sharper pixels: nothing to decode.
  c.view()->resize(500, 436);
  // Shrinking keeps the sharper decode and starts no new one.
  QCoreApplication::processEvents();
  EXPECT_FALSE(c.decodeInFlight());
}

TEST(StillPane, TheHistogramFollowsItsButtonAndTheLevelButtonSetsItsDefault) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  ASSERT_TRUE(pane.showAndWait(encodeJpeg(gradientImage(640, 480)), objectInfo("DSC_0014.JPG", kFormatJpeg)));
  c.toggleHistogram();
  c.histogramPopover()->finishAnimations();
  // The arrow tip is taken as the popover window's bottom-right corner.
  auto arrowTip = [&] {
    const QRect frame = c.histogramPopover()->popoverWindow()->geometry();
    return QPoint(frame.right(), frame.bottom());
  };
  auto buttonMiddle = [&] { return c.oHistogramButton->mapTo(c.view(), c.oHistogramButton->rect().center()); };
  // The offset is measured once. A vertical offset within 2 means the tip is level with the
  // button's middle.
  const QPoint offset = arrowTip() - buttonMiddle();
  EXPECT_NEAR(offset.y(), 0, 2) << "the arrow points at the button's middle";
  for (QSize size : {QSize(1000, 700), QSize(850, 620)}) {
    const QPoint before = buttonMiddle();
    c.view()->resize(size);
    QCoreApplication::processEvents();
    // Each resize must move the button, and the popover must keep the same offset from it.
    ASSERT_NE(buttonMiddle(), before) << "the button moves with the pane";
    EXPECT_EQ(arrowTip() - buttonMiddle(), offset) << "the popover keeps its place beside the button";
  }

  // Live view is turned on so the electronic level button can be clicked below.
  c.liveViewToggledNotification(true);
  // Each click flips the stored default: on, off, on.
  for (bool on : {true, false, true}) {
    QTest::mouseClick(c.oElectronicLevelButton, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey(kDefaultsElectronicLevel), on);
  }
  // The key is removed so the next test starts without it.
  UserDefaults::standardUserDefaults().removeObject(kDefaultsElectronicLevel);
}

TEST(StillPane, LiveViewTakingThePaneDropsTheImageAndItsDecode) {
  StillPane pane;
  StillImageViewController& c = pane.controller;
  c.setImage(encodeJpeg(gradientImage(1200, 900)), objectInfo("DSC_0011.JPG", kFormatJpeg));
  const uint64_t before = c.generation();
  c.liveViewToggledNotification(true);
  // Turning on live view raises the generation, so the decode still running for DSC_0011 becomes
  // stale.
  EXPECT_GT(c.generation(), before);
  EXPECT_TRUE(c.oElectronicLevelButton->isVisible());
  ASSERT_TRUE(pane.settle());
  QCoreApplication::processEvents();
  // After the stale result has had a turn to arrive, nothing is shown.
  EXPECT_TRUE(c.shownImage().isNull());
  c.liveViewToggledNotification(false);
  EXPECT_FALSE(c.oElectronicLevelButton->isVisible());
}

TEST(StillPane, ThePaneGoesWhileADecodeRuns) {
  const QByteArray jpeg = encodeJpeg(gradientImage(2400, 1600));
  for (int i = 0; i < 3; ++i) {
    // Each pane is on the heap so it can be destroyed while its decode and histogram are still
    // pending, three times over.
    auto pane = std::make_unique<StillPane>();
    pane->controller.setImage(jpeg, objectInfo("DSC_0012.JPG", kFormatJpeg));
    // Toggling the histogram adds a parse that may still be pending when the pane is destroyed.
    pane->controller.toggleHistogram();
    pane.reset();  // joins the decode; its result and the parse are dropped
    QCoreApplication::processEvents();
  }
}

namespace {

// The pane drawn as the screen would show it, at a device pixel ratio.
QImage renderPane(QWidget* pane, qreal ratio) {
  // The image is the pane's size times the ratio and is tagged with that ratio, so render draws
  // logical coordinates scaled up. The magenta fill makes any unpainted area stand out.
  QImage out(pane->size() * ratio, QImage::Format_RGB32);
  out.setDevicePixelRatio(ratio);
  out.fill(Qt::magenta);
  pane->render(&out);
  return out;
}

// A picture with edges worth looking at: the gradient, a frame and a disc.
QImage lookImage() {
  // A 2400x1600 gradient with seed 40, a white 12-pixel frame inset by 60, and a yellow disc of
  // radius 120 at (1200, 800), the image's centre.
  QImage image = gradientImage(2400, 1600, 40);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 12));
  p.drawRect(QRect(60, 60, 2280, 1480));
  p.setBrush(QColor(250, 220, 40));
  p.drawEllipse(QPointF(1200, 800), 120, 120);
  return image;
}

}  // namespace

TEST(StillPane, RendersFittedAndZoomedAtOneAndTwoDevicePixelsPerPoint) {
  StillPane pane(QSize(900, 636));
  StillImageViewController& c = pane.controller;
  const QImage image = lookImage();
  // The JPEG carries shootingData(1)'s metadata so the strip has text.
  ASSERT_TRUE(pane.showAndWait(withExif(encodeJpeg(image), shootingData(1).build()), objectInfo("DSC_0100.JPG", kFormatJpeg)));
  // The test waits for the metadata so the strip is filled in before any render.
  ASSERT_TRUE(kvtest::waitUntil([&] { return c.exif() != nullptr; }));
  // When KV_STILL_LOOK_DIR is set, screenshots are saved there for a person to look at; no check
  // depends on it.
  const QString lookDir = qEnvironmentVariable("KV_STILL_LOOK_DIR");
  const QPoint centre = c.oImageParentView->geometry().center();
  for (const char* mode : {"fit", "200"}) {
    if (QByteArray(mode) == "200") {
      QTest::mouseClick(c.oZoom2Button, Qt::LeftButton, {}, QPoint(5, 5));
      ASSERT_TRUE(pane.settle());
      // 200% of 2400x1600 needs the full decode, not the reduced one.
      ASSERT_EQ(c.shownImage().size(), image.size()) << "200% needs the full decode";
    } else {
      c.toggleHistogram();
      c.histogramPopover()->finishAnimations();
      ASSERT_TRUE(kvtest::waitUntil([&] { return c.histogramCounts().has_value(); }));
      // render() leaves out children drawn through an opacity effect (the popover): the
      // screen's own grab shows it.
      QCoreApplication::processEvents();
      // The grab is taken from the view's native window, which shows the popover that render
      // leaves out.
      const QImage screen = QGuiApplication::primaryScreen()->grabWindow(c.view()->winId()).toImage();
      if (!lookDir.isEmpty()) screen.save(lookDir + QStringLiteral("/still-fit-histogram-1x.png"));
      const QRect popover = c.histogramPopover()->popoverWindow()->geometry();
      ASSERT_TRUE(c.view()->rect().contains(popover));
      const QPoint button = c.oHistogramButton->mapTo(c.view(), c.oHistogramButton->rect().center());
      // The popover's bottom edge must lie within 2 of the button's middle.
      EXPECT_NEAR(popover.bottom(), button.y(), 2) << "its arrow points at the button's middle";
      // A lightness below 200 at the popover's centre shows the plate is drawn over the bright
      // image.
      EXPECT_LT(screen.pixelColor(popover.center()).lightness(), 200) << "the translucent plate darkens the image";
    }
    for (qreal ratio : {1.0, 2.0}) {
      const QImage out = renderPane(c.view(), ratio);
      if (!lookDir.isEmpty()) out.save(QStringLiteral("%1/still-%2-%3x.png").arg(lookDir, mode).arg(int(ratio)));
      // The middle of the image area shows the disc at the image's middle, whatever the zoom.
      const QColor middle = out.pixelColor(centre * ratio);
      // centre * ratio turns the logical point into device pixels. The yellow disc (250, 220, 40)
      // must give red above 200, green above 180 and blue below 90.
      EXPECT_GT(middle.red(), 200) << mode << " " << ratio;
      EXPECT_GT(middle.green(), 180) << mode << " " << ratio;
      EXPECT_LT(middle.blue(), 90) << mode << " " << ratio;
      // The bar under it is the dark bar, not the image.
      const QColor bar = out.pixelColor(QPoint(4, c.view()->height() - 4) * ratio);
      // The probe sits 4 logical pixels in from the bottom-left corner and must be dark.
      EXPECT_LT(bar.lightness(), 60) << mode << " " << ratio;
    }
  }

  // A raw while it decodes: the spinner's panel over the pane.
  c.setImage(rawWithPreview(encodeJpeg(image)), objectInfo("DSC_0101.ARW", kFormatArw));
  // With QuickRawMode off, which is the StillPane default, the raw raises the spinner at once.
  ASSERT_NE(c.hud(), nullptr);
  c.hud()->finishAnimations();
  const QImage busy = renderPane(c.view(), 1.0);
  if (!lookDir.isEmpty()) busy.save(lookDir + QStringLiteral("/still-raw-decoding-1x.png"));
  const QRectF panel = c.hud()->panelRect();
  // The y is taken as the HUD's height minus the panel's top, less 4, so a point 4 inside the
  // panel's corner is sampled.
  const QPoint panelCorner(int(panel.left()) + 4, c.hud()->height() - int(panel.top()) - 4);
  EXPECT_LT(busy.pixelColor(c.hud()->mapTo(c.view(), panelCorner)).lightness(), 80) << "the panel is dark";
  // Settling lets the raw decode finish before the pane is destroyed.
  ASSERT_TRUE(pane.settle());
}
