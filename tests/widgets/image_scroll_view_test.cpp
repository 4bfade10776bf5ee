#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>

#include "platform/geometry.h"
#include "support/qt_test_support.h"
#include "ui/widgets/scroll/ct_image_scroll_view.h"
#include "ui/widgets/scroll/image_scroll_geometry.h"

namespace {

struct Recorder : CT_ImageScrollViewDelegate {
  std::vector<QPointF> points;
  void imageScrollViewDoubleClicked(CT_ImageScrollView*, QPointF p) override { points.push_back(p); }
};

QImage solid(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::gray);
  return img;
}

// Soft detail everywhere: a wrong part or scale shows, half a device pixel of placement
// hardly does.
QImage softPicture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x)
      line[x] = qRgb(128 + 100 * std::sin(x * 6.2832 * 3 / w), 128 + 100 * std::cos(y * 6.2832 * 2 / h),
                     (x + y) * 255 / (w + h));
  }
  return img;
}

QImage canvas(QSize size, qreal dpr) {
  QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::black);
  return img;
}

// Pixels further apart than `tolerance` in any channel.
int pixelsApart(const QImage& a, const QImage& b, int tolerance) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        ++n;
    }
  return n;
}

// The view's pixels that show the picture (Qt's y down), as it paints itself.
QRect pictureBox(CT_ImageScrollView& v) {
  QImage shot(v.size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::transparent);
  v.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qAlpha(shot.pixel(x, y)) == 255) box |= QRect(x, y, 1, 1);
  return box;
}

std::string text(QPointF p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }
std::string text(QRect r) {
  return "x " + std::to_string(r.left()) + ".." + std::to_string(r.right()) + " y " + std::to_string(r.top()) + ".." +
         std::to_string(r.bottom());
}

}  // namespace

TEST(ImageScrollGeometry, ZoomAtPointTable) {
  struct Case {
    QSizeF image, document, view;
    qreal factor;
    QPointF point;
    QSizeF expectedDocument;
    QPointF expectedOrigin;
  };
  const Case cases[] = {
      {{4000, 3000}, {800, 600}, {800, 600}, 0.5, {400, 300}, {2000, 1500}, {600, 450}},
      {{4000, 3000}, {800, 600}, {800, 600}, 1, {0, 0}, {4000, 3000}, {0, 0}},
      {{4000, 3000}, {800, 600}, {800, 600}, 1, {800, 600}, {4000, 3000}, {3200, 2400}},
      // A document smaller than the view is centred in it.
      {{400, 300}, {800, 600}, {800, 600}, 1, {400, 300}, {400, 300}, {-200, -150}},
      // No image: guarded, an empty document in the middle.
      {{0, 0}, {800, 600}, {800, 600}, 2, {400, 300}, {0, 0}, {-400, -300}},
  };
  for (const Case& c : cases) {
    const ZoomResult r = zoomAtPoint(c.image, c.document, c.factor, c.point, c.view);
    EXPECT_EQ(r.documentSize, c.expectedDocument);
    EXPECT_EQ(r.origin, c.expectedOrigin);
  }
  EXPECT_EQ(Geometry::aspectFitRect({4000, 2000}, {800, 600}), QRectF(0, 100, 800, 400));
  EXPECT_EQ(Geometry::aspectFitRect({0, 10}, {800, 600}), QRectF(0, 0, 0, 0));
}

// On an axis where the zoomed picture is smaller than the view it sits in the middle,
// wherever the zoom was aimed; on an axis where it is larger the aimed point is centred as
// far as the document's edges allow. The pane is 1100 x 594 points.
TEST(ImageScrollGeometry, ASmallerPictureIsCentredOnThatAxisAtEveryZoom) {
  const QSizeF pane(1100, 594), landscape(1600, 1067), upright(1067, 1600);
  struct Case {
    const char* name;
    QSizeF image, document;
    qreal factor;
    QPointF aim;  // a share of the image as fitted into the document, from its lower-left corner
    QPointF expectedOrigin;
  };
  const Case cases[] = {
      // 800 x 533.5: the picture runs over x 150..949 and y 30.25..563.75.
      {"landscape at 50 %, aimed at the middle", landscape, pane, 0.5, {0.5, 0.5}, {-150, -30.25}},
      {"landscape at 50 %, aimed at a corner", landscape, pane, 0.5, {0, 0}, {-150, -30.25}},
      {"landscape at 50 %, aimed at the far corner", landscape, pane, 0.5, {1, 1}, {-150, -30.25}},
      // 1067 x 1600: narrower than the pane, taller than it.
      {"upright at 100 %, the middle", upright, pane, 1, {0.5, 0.5}, {-16.5, 503}},
      {"upright at 100 %, the bottom", upright, pane, 1, {0.1, 0}, {-16.5, 0}},
      {"upright at 100 %, the top", upright, pane, 1, {0.9, 1}, {-16.5, 1006}},
      {"upright at 50 %, the middle", upright, pane, 0.5, {0.5, 0.5}, {-283.25, 103}},
      // Larger both ways: as written.
      {"landscape at 100 %, the middle", landscape, pane, 1, {0.5, 0.5}, {250, 236.5}},
      {"landscape at 100 %, a corner", landscape, pane, 1, {0, 0}, {0, 0}},
      // From 50 % (a zoomed document) to 100 %, at the document's middle as the pane asks.
      {"landscape from 50 % to 100 %", landscape, {800, 533.5}, 1, {0.5, 0.5}, {250, 236.5}},
      {"landscape from 100 % to 50 %", landscape, landscape, 0.5, {0.5, 0.5}, {-150, -30.25}},
      // Exactly as wide as the pane: nothing to centre, nothing to pan.
      {"as wide as the pane", {1100, 3000}, pane, 1, {0.5, 0.5}, {0, 1203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSizeF fitted = Geometry::aspectFitRect(c.image, c.document).size();
    const QPointF point(c.aim.x() * fitted.width(), c.aim.y() * fitted.height());
    const ZoomResult r = zoomAtPoint(c.image, c.document, c.factor, point, pane);
    EXPECT_EQ(r.documentSize, c.image * c.factor);
    EXPECT_EQ(r.origin, c.expectedOrigin) << r.origin.x() << "," << r.origin.y();
  }
}

// A drag or a glide asks for any origin; on a small axis the answer is always the middle.
TEST(ImageScrollGeometry, TheOriginIsHeldCentredOnASmallAxisAndInsideTheDocumentOnALargeOne) {
  const QSizeF pane(1100, 594);
  const qreal nan = std::nan("");
  struct Case {
    QSizeF document;
    QPointF asked, expected;
  } cases[] = {
      {{800, 533.5}, {-300, 0}, {-150, -30.25}},    // where the old placement and first drag put it
      {{800, 533.5}, {0, 0}, {-150, -30.25}},
      {{800, 533.5}, {500, -900}, {-150, -30.25}},
      {{1067, 1600}, {-400, 2000}, {-16.5, 1006}},
      {{1067, 1600}, {300, -5}, {-16.5, 0}},
      {{1067, 1600}, {0, 700}, {-16.5, 700}},
      {{1600, 1067}, {-20, 9999}, {0, 473}},
      {{1600, 1067}, {nan, nan}, {0, 0}},
      {{1100, 594}, {30, -30}, {0, 0}},             // a fitted document
  };
  for (const Case& c : cases) {
    const QPointF o = constrainedOrigin(c.asked, c.document, pane);
    EXPECT_EQ(o, c.expected) << c.document.width() << "x" << c.document.height() << " asked " << c.asked.x() << ","
                             << c.asked.y() << " got " << o.x() << "," << o.y();
  }
}

TEST(ImageScrollGeometry, SourceRectIsOnlyTheExposedPart) {
  // A 4000 x 3000 image drawn as a 2000 x 1500 document; an 800 x 600 window at (600, 450).
  const QRectF src = imageSourceRect({4000, 3000}, QRectF(0, 0, 2000, 1500), QRectF(600, 450, 800, 600));
  EXPECT_EQ(src, QRectF(1200, 900, 1600, 1200));
  EXPECT_TRUE(imageSourceRect({4000, 3000}, QRectF(0, 0, 2000, 1500), QRectF(3000, 0, 10, 10)).isEmpty());
}

TEST(ImageScrollView, ZoomFitAndResize) {
  CT_ImageScrollView v;
  v.resize(800, 600);
  v.show();  // resize events reach shown views
  v.setImageRef(solid(4000, 3000));
  v.setZoomToFit();
  EXPECT_EQ(v.documentSize(), QSizeF(800, 600));
  EXPECT_FALSE(v.hasScrollers());
  v.setZoomFactor(0.5f, {400, 300});
  EXPECT_EQ(v.documentSize(), QSizeF(2000, 1500));
  EXPECT_EQ(v.scrollOrigin(), QPointF(600, 450));
  EXPECT_TRUE(v.hasScrollers());
  v.resize(1000, 700);
  EXPECT_EQ(v.documentSize(), QSizeF(2000, 1500));  // zoomed: kept
  v.setZoomToFit();
  v.resize(640, 480);
  EXPECT_EQ(v.documentSize(), QSizeF(640, 480));  // fitted: follows
  v.setImageRef(QImage());
  EXPECT_EQ(v.imageRect(), QRectF(0, 0, 4000, 3000));  // null ignored
}

TEST(ImageScrollView, PaintsTheExposedPartFromTheSource) {
  CT_ImageScrollView v;
  v.resize(800, 600);
  v.setImageRef(solid(4000, 3000));
  v.setZoomFactor(0.5f, {400, 300});
  QImage out(800, 600, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::black);
  v.render(&out);
  EXPECT_EQ(v.lastSourceRect(), QRectF(1200, 900, 1600, 1200));
  EXPECT_EQ(out.pixelColor(400, 300), QColor(Qt::gray));
}

TEST(ImageScrollView, DoubleClickPointIsRelativeToTheFittedImage) {
  CT_ImageScrollView v;
  v.resize(800, 600);
  v.setImageRef(solid(4000, 2000));  // fitted at (0, 100, 800, 400)
  v.setZoomToFit();
  auto rec = std::make_shared<Recorder>();
  v.setDelegate(rec);
  v.mouseDownAt({400, 300}, 2);
  v.mouseDownAt({400, 300}, 3);  // a triple click does nothing
  ASSERT_EQ(rec->points.size(), 1u);
  EXPECT_EQ(rec->points[0], QPointF(400, 200));
}

TEST(ImageScrollView, DragPansAndAReleaseGlides) {
  CT_ImageScrollView v;
  v.resize(800, 600);
  v.setImageRef(solid(4000, 3000));
  v.setZoomFactor(1, {400, 300});
  const QPointF start = v.scrollOrigin();
  // A click without a drag: no glide.
  v.mouseDownAt({100, 100}, 1);
  v.mouseUp();
  EXPECT_FALSE(v.animationActive());
  v.mouseDownAt({100, 100}, 1);
  v.mouseDraggedTo({80, 110}, {-20, -10});  // left and up
  EXPECT_EQ(v.scrollOrigin(), start + QPointF(20, -10));
  v.mouseUp();
  EXPECT_TRUE(v.animationActive());
  v.finishAnimations();
  EXPECT_FALSE(v.animationActive());
  EXPECT_EQ(v.scrollOrigin(), start + QPointF(20, -10) + QPointF(200, -100));
}

// The glide after a flick ends where a drag could have taken the image: never past the
// document's edges, and not at all while the image is fitted.
TEST(ImageScrollView, AGlideStopsAtTheDocumentsEdges) {
  struct Case {
    const char* name;
    float factor;  // 0: fitted
    QPointF delta;  // the last mouse step, x right and y down
    QPointF expected;
  };
  // 4000 x 3000 at factor 1 in 800 x 600: the origin runs over [0, 3200] x [0, 2400].
  const Case cases[] = {
      {"fitted, a flick down and right", 0, {200, 150}, {0, 0}},
      {"fitted, a flick up and left", 0, {-200, -150}, {0, 0}},
      {"zoomed, past the near edges", 1, {400, -300}, {0, 0}},
      {"zoomed, past the far edges", 1, {-400, 300}, {3200, 2400}},
      {"zoomed, within", 1, {-20, 10}, {1820, 1310}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CT_ImageScrollView v;
    v.resize(800, 600);
    v.setImageRef(solid(4000, 3000));
    if (c.factor > 0) v.setZoomFactor(c.factor, {400, 300});  // the middle: origin (1600, 1200)
    const QPointF start = v.scrollOrigin();
    v.mouseDownAt({400, 300}, 1);
    v.mouseDraggedTo(QPointF(400, 300) + QPointF(c.delta.x(), -c.delta.y()), c.delta);
    v.mouseUp();
    v.finishAnimations();
    EXPECT_EQ(v.scrollOrigin(), c.expected) << "at " << v.scrollOrigin().x() << "," << v.scrollOrigin().y() << " from "
                                             << start.x() << "," << start.y();
  }
}

// Whatever places the image anew stops a glide that is under way, so the glide cannot carry
// the image off afterwards.
TEST(ImageScrollView, PlacingTheImageStopsAGlide) {
  struct Case {
    const char* name;
    std::function<void(CT_ImageScrollView&)> act;
    std::optional<QPointF> origin;  // none: where the glide was stopped
  };
  const Case cases[] = {
      {"zoom to fit", [](CT_ImageScrollView& v) { v.setZoomToFit(); }, QPointF(0, 0)},
      // factor 1 at the fitted image's lower-left corner: scrolled to (0, 0)
      {"zoom", [](CT_ImageScrollView& v) { v.setZoomFactor(1, {0, 0}); }, QPointF(0, 0)},
      {"new drag", [](CT_ImageScrollView& v) { v.mouseDownAt({10, 10}, 1); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CT_ImageScrollView v;
    v.resize(800, 600);
    v.setImageRef(solid(4000, 2000));
    v.setZoomFactor(1, {400, 200});
    v.mouseDownAt({100, 100}, 1);
    v.mouseDraggedTo({80, 110}, {-20, -10});
    v.mouseUp();
    ASSERT_TRUE(v.animationActive());
    const QPointF held = v.scrollOrigin();
    c.act(v);
    // The event loop runs until no glide is left.
    ASSERT_TRUE(kvtest::waitUntil([&] { return !v.animationActive(); }));
    EXPECT_EQ(v.scrollOrigin(), c.origin.value_or(held));
    if (c.origin == std::nullopt) continue;
    QImage shot(800, 600, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    v.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    if (v.zoomFactor() != 0) continue;
    // Fitted: 4000 x 2000 into 800 x 600 is 800 x 400, centred with 100 above and below.
    for (int y : {99, 100, 499, 500}) {
      SCOPED_TRACE(y);
      EXPECT_EQ(shot.pixelColor(400, y).alpha(), y == 99 || y == 500 ? 0 : 255);
    }
  }
}

// The wait HUD's panel, the strip and the still bar make the pane repaint parts of itself
// many times a second while images arrive. Scaling a large image down is done once for
// the view's size, zoom and pixel ratio; a repaint then copies pixels. Enlarged, a paint
// scales only the part it shows.
TEST(ImageScrollView, ARepaintScalesNothingOnceTheImageIsScaledToTheView) {
  struct Case {
    qreal dpr;
    float zoom;  // 0: fitted
  } cases[] = {{1, 0}, {2, 0}, {1, 0.5f}, {2, 0.3f}};
  const QImage picture = softPicture(4000, 3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " zoom " << c.zoom);
    CT_ImageScrollView v;
    v.resize(800, 600);
    v.setImageRef(picture);
    if (c.zoom == 0) v.setZoomToFit();
    else v.setZoomFactor(c.zoom, {400, 300});
    QImage first = canvas(v.size(), c.dpr);
    v.render(&first);
    const qint64 once = v.resampledPixels();
    EXPECT_LE(once, qint64(4000) * 3000);
    for (int i = 0; i < 3; ++i) {
      QImage part = canvas(v.size(), c.dpr);
      v.render(&part, QPoint(), QRegion(300, 250, 200, 100));
    }
    QImage again = canvas(v.size(), c.dpr);
    v.render(&again);
    EXPECT_EQ(v.resampledPixels(), once);
    EXPECT_EQ(again, first);

    // It looks as the image drawn straight into its place does.
    QImage straight = canvas(v.size(), c.dpr);
    {
      QPainter p(&straight);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      const QRectF frame = Geometry::aspectFitRect(v.imageRect().size(), v.documentSize());
      p.drawImage(Geometry::flipped(frame.translated(-v.scrollOrigin()), v.height()), picture);
    }
    EXPECT_LE(pixelsApart(first, straight, 4), first.width() * first.height() / 200);

    // Another zoom scales once more.
    v.setZoomFactor(0.25f, {10, 10});
    v.render(&again);
    EXPECT_GT(v.resampledPixels(), once);
  }
  // At one image pixel per point or more, a paint scales what it shows and no more.
  for (qreal dpr : {1.0, 2.0}) {
    CT_ImageScrollView v;
    v.resize(800, 600);
    v.setImageRef(picture);
    v.setZoomFactor(1, {400, 300});
    QImage out = canvas(v.size(), dpr);
    v.render(&out, QPoint(), QRegion(300, 250, 200, 100));
    EXPECT_LE(v.resampledPixels(), 202 * 102) << dpr;
    EXPECT_EQ(v.lastSourceRect().size(), QSizeF(200, 100)) << dpr;
  }
}

// The picture at 50 % and an upright one at 100 % in the 1100 x 594 pane, dragged and flicked
// with the mouse: on an axis where it is smaller than the view it stays in the middle, on
// the other the hand moves it and the glide runs on to the document's edge.
TEST(ImageScrollView, ASmallerPictureStaysCentredUnderTheMouse) {
  struct Case {
    const char* name;
    QSize image;
    float factor;
    QPointF placed;           // the origin the zoom gives
    QRect box;                // where the picture shows then (y down)
    QPointF dragged, glided;  // the origin after a drag 200 right and 100 down, and after its glide
  };
  const Case cases[] = {
      {"landscape at 50 %", {1600, 1067}, 0.5f, {-150, -30.25}, QRect(150, 30, 800, 534), {-150, -30.25}, {-150, -30.25}},
      {"upright at 100 %", {1067, 1600}, 1, {-16.5, 503}, QRect(17, 0, 1067, 594), {-16.5, 603}, {-16.5, 1006}},
      {"upright at 50 %", {1067, 1600}, 0.5f, {-283.25, 103}, QRect(283, 0, 534, 594), {-283.25, 203}, {-283.25, 206}},
      {"landscape at 100 %", {1600, 1067}, 1, {250, 236.5}, QRect(0, 0, 1100, 594), {50, 336.5}, {0, 473}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CT_ImageScrollView v;
    v.resize(1100, 594);
    v.show();
    v.setImageRef(solid(c.image.width(), c.image.height()));
    v.setZoomToFit();
    const QSizeF fitted = Geometry::aspectFitRect(QSizeF(c.image), v.documentSize()).size();
    v.setZoomFactor(c.factor, QPointF(fitted.width() / 2, fitted.height() / 2));
    EXPECT_EQ(v.scrollOrigin(), c.placed) << text(v.scrollOrigin());
    const QRect box = pictureBox(v);
    // Half a point either way: the copy lands on whole pixels.
    EXPECT_LE((box.topLeft() - c.box.topLeft()).manhattanLength(), 1) << text(box);
    EXPECT_LE((box.bottomRight() - c.box.bottomRight()).manhattanLength(), 1) << text(box);

    QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(500, 300));
    QTest::mouseMove(&v, QPoint(700, 400));
    EXPECT_EQ(v.scrollOrigin(), c.dragged) << text(v.scrollOrigin());
    QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(700, 400));
    v.finishAnimations();
    EXPECT_FALSE(v.animationActive());
    EXPECT_EQ(v.scrollOrigin(), c.glided) << text(v.scrollOrigin());
    if (c.placed.x() < 0) {
      EXPECT_EQ(pictureBox(v).left(), box.left());
    }
    if (c.placed.y() < 0) {
      EXPECT_EQ(pictureBox(v).top(), box.top());
    }
  }
}

// Zoomed, the document keeps its size as the view is resized; the view is held to it as a
// drag is, and a picture that was centred on an axis stays centred on it.
TEST(ImageScrollView, AResizeWhileZoomedKeepsASmallerPictureCentred) {
  CT_ImageScrollView v;
  v.resize(1100, 594);
  v.show();
  v.setImageRef(solid(1600, 1067));
  v.setZoomFactor(1, {0, 0});
  ASSERT_EQ(v.scrollOrigin(), QPointF(0, 0));
  v.resize(1800, 1200);  // larger than the picture both ways
  EXPECT_EQ(v.documentSize(), QSizeF(1600, 1067));
  EXPECT_EQ(v.scrollOrigin(), QPointF(-100, -66.5)) << text(v.scrollOrigin());
  v.resize(1100, 594);  // smaller again: still about the middle
  EXPECT_EQ(v.scrollOrigin(), QPointF(250, 236.5)) << text(v.scrollOrigin());
  v.resize(1300, 700);  // still smaller: the place shown is kept
  EXPECT_EQ(v.scrollOrigin(), QPointF(250, 236.5)) << text(v.scrollOrigin());
  v.resize(1500, 1000);  // the far edges come into view: held to them
  EXPECT_EQ(v.scrollOrigin(), QPointF(100, 67)) << text(v.scrollOrigin());
}
