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
