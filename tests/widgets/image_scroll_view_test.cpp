#include <gtest/gtest.h>

#include <QPainter>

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
      // A document narrower than the view: x is the negative maxX; lower: y is 0.
      {{400, 300}, {800, 600}, {800, 600}, 1, {400, 300}, {400, 300}, {-400, 0}},
      // No image: guarded, the corner.
      {{0, 0}, {800, 600}, {800, 600}, 2, {400, 300}, {0, 0}, {-800, 0}},
  };
  for (const Case& c : cases) {
    const ZoomResult r = zoomAtPoint(c.image, c.document, c.factor, c.point, c.view);
    EXPECT_EQ(r.documentSize, c.expectedDocument);
    EXPECT_EQ(r.origin, c.expectedOrigin);
  }
  EXPECT_EQ(Geometry::aspectFitRect({4000, 2000}, {800, 600}), QRectF(0, 100, 800, 400));
  EXPECT_EQ(Geometry::aspectFitRect({0, 10}, {800, 600}), QRectF(0, 0, 0, 0));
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
