// The still pane under the mouse: a drag and the glide after it keep the picture in view,
// and the Fit button brings a fitted picture back wherever it was left.
#include "viewer/still/still_image_view_controller.h"

#include <gtest/gtest.h>

#include <QTest>

#include <string>

#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "tests/support/qt_test_support.h"
#include "tests/viewer/still_pane_fixtures.h"

namespace stilldrag {

using namespace stillpanefix;

struct DragPane {
  DragPane() {
    UserDefaults::standardUserDefaults().setBool(false, kDefaultsQuickRawMode);
    controller.view()->resize(QSize(1000, 700));
    controller.view()->show();
    QCoreApplication::processEvents();
  }
  ~DragPane() { UserDefaults::standardUserDefaults().removeObject(kDefaultsQuickRawMode); }
  bool show(const QByteArray& data, const char* name) {
    controller.setImage(data, objectInfo(name, kFormatJpeg));
    return kvtest::waitUntil([&] { return !controller.decodeInFlight() && controller.decodesAlive() == 0; });
  }
  StillImageViewController controller;
};

// One solid picture: every pixel of it that reaches the screen is this colour.
const QColor kPicture(40, 160, 220);

QImage drawnScrollView(CT_ImageScrollView* v) {
  QImage out(v->size(), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  v->render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
  return out;
}

// How much of the fitted picture's place shows the picture (0..1).
double shareOfFittedPlaceCovered(CT_ImageScrollView* v) {
  const QImage shot = drawnScrollView(v);
  const QSizeF fitted = QSizeF(v->imageRect().size()).scaled(QSizeF(v->size()), Qt::KeepAspectRatio);
  const QRectF place(QPointF((v->width() - fitted.width()) / 2, (v->height() - fitted.height()) / 2), fitted);
  int hit = 0, all = 0;
  for (int y = int(place.top()) + 2; y < int(place.bottom()) - 2; y += 7)
    for (int x = int(place.left()) + 2; x < int(place.right()) - 2; x += 7) {
      ++all;
      const QColor c = shot.pixelColor(x, y);
      hit += c.alpha() == 255 && std::abs(c.red() - kPicture.red()) < 12 && std::abs(c.blue() - kPicture.blue()) < 12;
    }
  return all ? double(hit) / all : 0;
}

std::string pointText(QPointF p) { return std::to_string(int(p.x())) + "," + std::to_string(int(p.y())); }

// Press, one quick move, release: the mouse as a user flicks it, then the glide run out.
void flick(CT_ImageScrollView* v, QPoint from, QPoint to) {
  QTest::mousePress(v, Qt::LeftButton, {}, from);
  QTest::mouseMove(v, to);
  QTest::mouseRelease(v, Qt::LeftButton, {}, to);
  v->finishAnimations();
  QCoreApplication::processEvents();
}

}  // namespace stilldrag

using namespace stilldrag;

TEST(StillPaneDrag, AQuickDragNeverCarriesThePictureOutOfTheView) {
  DragPane pane;
  StillImageViewController& c = pane.controller;
  QImage solidPicture(1800, 1200, QImage::Format_RGB32);
  solidPicture.fill(kPicture);
  ASSERT_TRUE(pane.show(encodeJpeg(solidPicture), "DSC_0200.JPG"));
  CT_ImageScrollView* v = c.imageScrollView();
  ASSERT_NE(v, nullptr);
  ASSERT_GT(v->width(), 760);
  ASSERT_GT(v->height(), 460);
  ASSERT_GT(shareOfFittedPlaceCovered(v), 0.99);

  struct Case {
    const char* name;
    SYFlatButton* button;  // null: stay fitted
    QPoint from, to;
  };
  const Case cases[] = {
      {"fit, down and right", nullptr, {550, 300}, {750, 450}},
      {"fit, up and left", nullptr, {550, 300}, {350, 150}},
      {"100 %, down and right", c.oZoom1Button, {550, 300}, {750, 450}},
      {"100 %, up and left", c.oZoom1Button, {550, 300}, {350, 150}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.button) QTest::mouseClick(k.button, Qt::LeftButton, {}, QPoint(5, 5));
    flick(v, k.from, k.to);
    EXPECT_FALSE(v->animationActive());
    const QPointF o = v->scrollOrigin();
    if (!k.button) {
      EXPECT_EQ(pointText(o), "0,0") << "a fitted picture has nowhere to go";
      EXPECT_GT(shareOfFittedPlaceCovered(v), 0.99);
      const QString lookDir = qEnvironmentVariable("KV_STILL_LOOK_DIR");
      for (qreal ratio : {1.0, 2.0}) {
        if (lookDir.isEmpty()) break;
        QImage out(c.view()->size() * ratio, QImage::Format_RGB32);
        out.setDevicePixelRatio(ratio);
        c.view()->render(&out);
        out.save(QStringLiteral("%1/still-after-flick-%2x.png").arg(lookDir).arg(int(ratio)));
      }
    } else {
      // Zoomed, the view stays inside the document: it is covered by the picture.
      const QSizeF doc = v->documentSize();
      EXPECT_GE(o.x(), 0);
      EXPECT_GE(o.y(), 0);
      EXPECT_LE(o.x(), doc.width() - v->width());
      EXPECT_LE(o.y(), doc.height() - v->height());
      const QImage shot = drawnScrollView(v);
      for (QPoint p : {QPoint(3, 3), QPoint(v->width() - 3, v->height() - 3), QPoint(v->width() / 2, v->height() / 2)})
        EXPECT_EQ(shot.pixelColor(p).alpha(), 255) << p.x() << "," << p.y();
    }
    QTest::mouseClick(c.oZoomFitButton, Qt::LeftButton, {}, QPoint(5, 5));
    v->finishAnimations();
    ASSERT_EQ(v->zoomFactor(), 0.0f);
  }
}

TEST(StillPaneDrag, FitFitsEvenWhenItIsAlreadyTheSelectedButton) {
  DragPane pane;
  StillImageViewController& c = pane.controller;
  QImage solidPicture(1800, 1200, QImage::Format_RGB32);
  solidPicture.fill(kPicture);
  ASSERT_TRUE(pane.show(encodeJpeg(solidPicture), "DSC_0201.JPG"));
  CT_ImageScrollView* v = c.imageScrollView();
  ASSERT_EQ(c.currentZoomButton(), c.oZoomFitButton);
  // A glide asked for directly is not held to the document: the picture ends off its place.
  v->scrollToPoint(QPointF(-300, 200), 0.6);
  v->finishAnimations();
  ASSERT_LT(shareOfFittedPlaceCovered(v), 0.9);

  QTest::mouseClick(c.oZoomFitButton, Qt::LeftButton, {}, QPoint(5, 5));
  v->finishAnimations();
  EXPECT_EQ(pointText(v->scrollOrigin()), "0,0");
  EXPECT_GT(shareOfFittedPlaceCovered(v), 0.99);
  EXPECT_EQ(c.currentZoomButton(), c.oZoomFitButton);
  EXPECT_EQ(c.oZoomFitButton->state(), 1) << "Fit stays the selected button";
  EXPECT_FALSE(c.isZoomed());
}

namespace stilldrag {

// Quadrants under a grid, so that a place and a move show on a screenshot.
QImage gridPicture(int width, int height) {
  QImage image = quadrantImage(width, height);
  QPainter p(&image);
  p.setPen(QPen(Qt::white, 3));
  for (int x = 0; x < width; x += 100) p.drawLine(x, 0, x, height);
  for (int y = 0; y < height; y += 100) p.drawLine(0, y, width, y);
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(width / 2.0, height / 2.0), height / 8.0, height / 8.0);
  return image;
}

// The pixels of the scroll view that show the picture (Qt's y down).
QRect pictureBox(CT_ImageScrollView* v) {
  const QImage shot = drawnScrollView(v);
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qAlpha(shot.pixel(x, y)) == 255) box |= QRect(x, y, 1, 1);
  return box;
}

std::string boxText(QRect r) {
  return "x " + std::to_string(r.left()) + ".." + std::to_string(r.right()) + " y " + std::to_string(r.top()) + ".." +
         std::to_string(r.bottom());
}

bool near(QRect a, QRect b) {
  return (a.topLeft() - b.topLeft()).manhattanLength() <= 1 && (a.bottomRight() - b.bottomRight()).manhattanLength() <= 1;
}

void look(StillImageViewController& c, const QString& name) {
  const QString lookDir = qEnvironmentVariable("KV_STILL_LOOK_DIR");
  if (lookDir.isEmpty()) return;
  for (qreal ratio : {1.0, 2.0}) {
    QImage out(c.view()->size() * ratio, QImage::Format_RGB32);
    out.setDevicePixelRatio(ratio);
    c.view()->render(&out);
    out.save(QStringLiteral("%1/still-%2-%3x.png").arg(lookDir, name).arg(int(ratio)));
  }
}

}  // namespace stilldrag

// In the main window's pane (1100 x 594 points over the bar), a picture smaller than the
// pane on an axis sits in its middle on that axis, and the hand does not move it there; on
// an axis where it is larger the hand pans it.
TEST(StillPaneDrag, APictureSmallerThanThePaneStaysInItsMiddleOnThatAxis) {
  DragPane pane;
  StillImageViewController& c = pane.controller;
  c.view()->resize(QSize(1100, 630));
  QCoreApplication::processEvents();
  const QByteArray landscape = encodeJpeg(gridPicture(1600, 1067));
  // A camera's upright shot: stored landscape, turned by its orientation.
  const QByteArray upright = withExif(landscape, shootingData(6).build());

  const struct {
    const char* name;
    const QByteArray& file;
    SYFlatButton* button;
    QRect box;        // where the picture shows (y down)
    bool panX, panY;  // the hand moves it on that axis
  } cases[] = {
      // 800 x 533.5: x 150..949 and about 30..563, not x 300..1099 at the bottom.
      {"landscape-50", landscape, c.oZoom0_5Button, QRect(150, 30, 800, 534), false, false},
      // 533.5 x 800: in the middle across, taller than the pane.
      {"upright-50", upright, c.oZoom0_5Button, QRect(283, 0, 534, 594), false, true},
      // 1067 x 1600.
      {"upright-100", upright, c.oZoom1Button, QRect(17, 0, 1067, 594), false, true},
      {"landscape-100", landscape, c.oZoom1Button, QRect(0, 0, 1100, 594), true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(pane.show(k.file, "DSC_0300.JPG"));
    CT_ImageScrollView* v = c.imageScrollView();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->size(), QSize(1100, 594));
    QTest::mouseClick(k.button, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(kvtest::waitUntil([&] { return !c.decodeInFlight() && c.decodesAlive() == 0; }));
    ASSERT_TRUE(c.isZoomed());
    const QRect placed = pictureBox(v);
    EXPECT_TRUE(near(placed, k.box)) << boxText(placed);
    look(c, QStringLiteral("%1-placed").arg(QLatin1String(k.name)));

    // The hand: 200 right and 100 down in two steps, held, then let go for the glide.
    const QPointF before = v->scrollOrigin();
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(500, 300));
    QTest::mouseMove(v, QPoint(600, 350));
    QTest::mouseMove(v, QPoint(700, 400));
    const QPointF held = v->scrollOrigin();
    const QRect dragged = pictureBox(v);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(700, 400));
    v->finishAnimations();
    QCoreApplication::processEvents();
    const QPointF after = v->scrollOrigin();
    const QRect glided = pictureBox(v);
    look(c, QStringLiteral("%1-after-drag").arg(QLatin1String(k.name)));

    EXPECT_EQ(held.x() != before.x(), k.panX) << pointText(before) << " -> " << pointText(held);
    EXPECT_EQ(held.y() != before.y(), k.panY) << pointText(before) << " -> " << pointText(held);
    if (!k.panX) {
      EXPECT_EQ(after.x(), before.x()) << "the glide moved it across";
      EXPECT_EQ(dragged.left(), placed.left()) << boxText(dragged);
      EXPECT_EQ(glided.left(), placed.left()) << boxText(glided);
      EXPECT_EQ(glided.right(), placed.right()) << boxText(glided);
    }
    if (!k.panY) {
      EXPECT_EQ(after.y(), before.y()) << "the glide moved it up or down";
      EXPECT_EQ(dragged.top(), placed.top()) << boxText(dragged);
      EXPECT_EQ(glided.top(), placed.top()) << boxText(glided);
      EXPECT_EQ(glided.bottom(), placed.bottom()) << boxText(glided);
    }
    // Wherever it went, the pane is covered where the picture can cover it.
    EXPECT_EQ(glided.width(), std::min(placed.width(), v->width()));
    EXPECT_EQ(glided.height(), std::min(placed.height(), v->height()));

    QTest::mouseClick(c.oZoomFitButton, Qt::LeftButton, {}, QPoint(5, 5));
  }
}

// The other ways a zoom is placed: a double click aimed near the edge of a fitted upright
// photo, and the pane resized while zoomed.
TEST(StillPaneDrag, ADoubleClickAndAResizeKeepASmallerPictureInTheMiddle) {
  DragPane pane;
  StillImageViewController& c = pane.controller;
  c.view()->resize(QSize(1100, 630));
  QCoreApplication::processEvents();
  const QByteArray landscape = encodeJpeg(gridPicture(1600, 1067));
  ASSERT_TRUE(pane.show(withExif(landscape, shootingData(6).build()), "DSC_0301.JPG"));
  CT_ImageScrollView* v = c.imageScrollView();
  ASSERT_EQ(v->size(), QSize(1100, 594));
  // Fitted, the upright photo is 396 x 594 in the middle; aim at its left edge, low down.
  QTest::mouseDClick(v, Qt::LeftButton, {}, QPoint(360, 560));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !c.decodeInFlight() && c.decodesAlive() == 0; }));
  ASSERT_EQ(v->zoomFactor(), 1.0f);
  QRect box = pictureBox(v);
  EXPECT_TRUE(near(box, QRect(17, 0, 1067, 594))) << boxText(box);
  EXPECT_EQ(v->scrollOrigin().y(), 0) << "the bottom, where it was aimed";

  QTest::mouseClick(c.oZoomFitButton, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(pane.show(landscape, "DSC_0302.JPG"));
  v = c.imageScrollView();
  QTest::mouseClick(c.oZoom0_5Button, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !c.decodeInFlight() && c.decodesAlive() == 0; }));
  struct {
    QSize pane;
    QRect box;
  } const sizes[] = {
      {{1300, 700}, QRect(250, 65, 800, 534)},  // 1300 x 664: larger than the picture both ways
      {{1100, 500}, QRect(150, 0, 800, 464)},   // 1100 x 464: lower than the picture
      {{1100, 630}, QRect(150, 30, 800, 534)},  // back: in the middle again
  };
  for (const auto& s : sizes) {
    c.view()->resize(s.pane);
    QCoreApplication::processEvents();
    box = pictureBox(v);
    EXPECT_TRUE(near(box, s.box)) << s.pane.width() << "x" << s.pane.height() << ": " << boxText(box);
  }
  look(c, QStringLiteral("landscape-50-resized"));
}
