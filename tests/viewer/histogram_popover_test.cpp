// The still pane's histogram popover as the user meets it: clicks delivered to the window
// where the pointer is (the window finds the widget under it, as with a real mouse), the
// Escape key, and what an open histogram costs while new pictures arrive.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <memory>

#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "tests/support/alert_support.h"
#include "tests/support/qt_test_support.h"
#include "tests/viewer/still_pane_fixtures.h"
#include "tests/viewer/window_session_fixture.h"
#include "model/utilities.h"
#include "ptp/base/object_info.h"
#include "ptp/cache/cache.h"
#include "tools/devsim/frames.h"
#include "ui/widgets/popover/sfb_popover.h"
#include "viewer/still/still_image_view_controller.h"

namespace {

using namespace stillpanefix;

// The pane as its own window, on screen and active, showing a picture.
struct ShownPane {
  ShownPane() {
    UserDefaults::standardUserDefaults().setBool(false, kDefaultsQuickRawMode);
    QWidget* view = controller.view();
    view->resize(1100, 640);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_TRUE(QTest::qWaitForWindowActive(view));
  }
  ~ShownPane() { UserDefaults::standardUserDefaults().removeObject(kDefaultsQuickRawMode); }

  bool show(const QByteArray& jpeg, const char* name) {
    controller.setImage(jpeg, objectInfo(name, kFormatJpeg));
    return kvtest::waitUntil([&] {
      return !controller.decodeInFlight() && controller.decodesAlive() == 0 && !controller.shownImage().isNull();
    });
  }

  // A press and release at a point of a widget, given to the window under the pointer.
  void clickAt(QWidget* widget, QPoint point) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, point));
  }

  bool isOpen() const { return controller.histogramPopover() && controller.histogramPopover()->isVisible(); }
  // Ends a fade that is running, so that what the popover ends up as can be read.
  void settle() {
    if (controller.histogramPopover()) controller.histogramPopover()->finishAnimations();
    QCoreApplication::processEvents();
  }

  StillImageViewController controller;
};

}  // namespace

// The popover opens over the button's upper half; a click there, or on the middle, must
// still reach the button and close it, as a click on the lower edge does.
TEST(HistogramPopover, TheButtonTogglesItWhereverItIsClicked) {
  ShownPane pane;
  ASSERT_TRUE(pane.show(encodeJpeg(gradientImage(1600, 1067)), "DSC_0101.JPG"));
  SYFlatButton* button = pane.controller.oHistogramButton;
  const QRect r = button->rect();
  struct Place {
    const char* name;
    QPoint point;
  };
  for (const Place& p : {Place{"centre", r.center()}, Place{"upper part", QPoint(r.center().x(), 3)},
                         Place{"lower edge", QPoint(r.center().x(), r.height() - 2)}}) {
    SCOPED_TRACE(p.name);
    ASSERT_FALSE(pane.isOpen());
    pane.clickAt(button, p.point);
    pane.settle();
    EXPECT_TRUE(pane.isOpen()) << "a click on the closed histogram's button opens it";
    pane.clickAt(button, p.point);
    pane.settle();
    EXPECT_FALSE(pane.isOpen()) << "a second click at the same place closes it";
    if (pane.isOpen()) {
      pane.controller.toggleHistogram();
      pane.settle();
    }
  }
}

TEST(HistogramPopover, EscapeClosesItAndOnlyWhileItIsOpen) {
  ShownPane pane;
  ASSERT_TRUE(pane.show(encodeJpeg(gradientImage(1600, 1067)), "DSC_0102.JPG"));
  QWindow* window = pane.controller.view()->windowHandle();
  pane.clickAt(pane.controller.oHistogramButton, pane.controller.oHistogramButton->rect().center());
  pane.settle();
  ASSERT_TRUE(pane.isOpen());
  QTest::keyClick(window, Qt::Key_Escape);
  pane.settle();
  EXPECT_FALSE(pane.isOpen()) << "Escape closes the open histogram";
  QTest::keyClick(window, Qt::Key_Escape);  // closed: nothing to do, nothing opens
  pane.settle();
  EXPECT_FALSE(pane.isOpen());
  // The same with the keyboard focus on a widget of the pane.
  pane.controller.toggleHistogram();
  pane.settle();
  ASSERT_TRUE(pane.isOpen());
  pane.controller.oZoomFitButton->setFocusPolicy(Qt::StrongFocus);
  pane.controller.oZoomFitButton->setFocus();
  QTest::keyClick(window, Qt::Key_Escape);
  pane.settle();
  EXPECT_FALSE(pane.isOpen());
}

namespace {

// Counts the events of one kind that a widget gets.
class EventCounter : public QObject {
 public:
  EventCounter(QObject* watched, std::initializer_list<QEvent::Type> types) : types_(types) {
    watched->installEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    for (QEvent::Type t : types_)
      if (event->type() == t) ++count;
    return false;
  }

 private:
  std::vector<QEvent::Type> types_;
};

class HistogramInMainWindow : public WindowSessionTest {
 protected:
  void SetUp() override {
    prepareHome("Saved");
    // A test before may have let the cache go behind the loader's back (the loader keeps
    // what it loaded last and does not load it again): load it as the application does.
    if (!cacheIsLoaded()) {
      ASSERT_EQ(cacheLoad(Utilities::cacheFolderPath().toUtf8().constData(), save.toUtf8().constData()), 1);
      cacheSetDownloadDir(save.toUtf8().constData());
    }
    // An alert would hold the test in its modal loop: say what it says, and answer it.
    QObject::connect(&alertWatch_, &QTimer::timeout, [] {
      for (QWidget* alert : kvtest::visibleAlerts()) {
        QString text;
        for (QLabel* l : alert->findChildren<QLabel*>())
          if (l->isVisible()) text += l->text() + " | ";
        ADD_FAILURE() << "alert: " << text.toStdString();
        for (SYFlatButton* b : alert->findChildren<SYFlatButton*>())
          if (b->isVisible()) {
            b->mouseDown();
            b->mouseUp();
            break;
          }
      }
    });
    alertWatch_.start(100);
  }
  QTimer alertWatch_;

  // A shot announced by its record and pushed whole, as the device does.
  void pushShot(uint32_t id, const std::string& name, int hue) {
    const QByteArray jpeg = encodeJpeg(gradientImage(1600, 1067, hue), 90);
    PtpObjectInfoStruct r{};
    r.objectId = id;
    r.objectFormat = kFormatJpeg;
    r.objectCompressedSize = uint32_t(jpeg.size());
    objectInfoSetFileName(r, name.c_str());
    devsim::Bytes record(kObjectInfoBytes);
    std::memcpy(record.data(), &r, kObjectInfoBytes);
    ASSERT_TRUE(sim->sendFrame(15, devsim::makeRelayBody(176, record)));
    ASSERT_TRUE(sim->pushPtp(2, 0x1009, devsim::Bytes(jpeg.begin(), jpeg.end())));
  }

  StillImageViewController* pane() { return window->stillImageViewController(); }

  // The shot is on show, its histogram counted from it and any fade over.
  bool shownWithHistogram(const std::string& name) {
    return kvtest::waitUntil([&] {
      StillImageViewController* c = pane();
      const auto shown = c->currentObjectInfo();
      const QImage image = c->shownImage();
      const auto counts = c->histogramCounts();
      return shown && shown->fileName().toStdString() == name && !image.isNull() && counts &&
             counts->pixels == uint64_t(image.width()) * uint64_t(image.height()) &&
             c->histogramPopover()->popoverWindow()->alphaValue() == 1.0;
    });
  }
};

}  // namespace

// New pictures under an open histogram: the popover stays where it is (no close, no
// fade-in again) and the histogram is counted and drawn once per picture.
TEST_F(HistogramInMainWindow, AnOpenHistogramCostsOneUpdatePerNewPicture) {
  connect(2);
  pushShot(0x00300001, "DSC_0301.JPG", 0);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !pane()->shownImage().isNull(); }));
  SYFlatButton* button = pane()->oHistogramButton;
  QWidget* top = button->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  // A progress overlay that covers the window for a moment takes the clicks while it is up.
  ASSERT_TRUE(kvtest::waitUntil([&] { return top->childAt(button->mapTo(top, button->rect().center())) == button; }));
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
  ASSERT_TRUE(pane()->histogramPopover() && pane()->histogramPopover()->isVisible());
  ASSERT_TRUE(shownWithHistogram("DSC_0301.JPG"));

  EventCounter popoverShownOrHidden(pane()->histogramPopover()->popoverWindow(), {QEvent::Show, QEvent::Hide});
  EventCounter histogramPaints(pane()->oHistogramView, {QEvent::Paint});
  const uint64_t countsBefore = pane()->histogramCountsMade();
  const uint64_t drawingsBefore = pane()->oHistogramView->curveDrawings();
  constexpr int kPictures = 4;
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = "DSC_031" + std::to_string(i) + ".JPG";
    pushShot(0x00300010 + uint32_t(i), name, 60 * (i + 1));
    ASSERT_TRUE(shownWithHistogram(name)) << name;
    EXPECT_TRUE(pane()->histogramPopover()->isVisible());
  }
  EXPECT_EQ(popoverShownOrHidden.count, 0) << "the popover is taken down and put up again for a new picture";
  EXPECT_EQ(pane()->histogramCountsMade() - countsBefore, uint64_t(kPictures)) << "histogram counts";
  // Drawn when painted: two pictures that come between two paints are drawn once.
  const uint64_t drawings = pane()->oHistogramView->curveDrawings() - drawingsBefore;
  EXPECT_LE(drawings, uint64_t(kPictures)) << "curves drawn";
  EXPECT_GE(drawings, 1u) << "curves drawn";
  if (const QString lookDir = qEnvironmentVariable("KV_STILL_LOOK_DIR"); !lookDir.isEmpty()) {
    // The window as drawn, at its pixel ratio, and the popover with its button up close.
    QCoreApplication::processEvents();
    top->grab().save(lookDir + "/histogram-main-window.png");
    const QRect around = pane()->histogramPopover()->popoverWindow()->geometry().united(
        QRect(button->mapTo(top, QPoint(0, 0)), button->size()));
    top->grab(around.adjusted(-12, -12, 12, 12)).save(lookDir + "/histogram-popover-close.png");
  }
  // The popover is translucent: what repaints beneath it repaints it, a copy of the curves.
  std::printf("histogram paints per new picture: %.1f\n", double(histogramPaints.count) / kPictures);

  // Escape closes it in the window as it is, the keyboard focus wherever the window put it.
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  QTest::keyClick(top->windowHandle(), Qt::Key_Escape);
  pane()->histogramPopover()->finishAnimations();
  EXPECT_FALSE(pane()->histogramPopover()->isVisible());
}
