// The live view's right-click menu in the main window of a real share session: open while a
// still arrives and takes the pane, or while the link goes and takes the window, it goes
// with them and leaves nothing behind (under ASan, nothing freed twice or used after).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <functional>

#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/object_info.h"
#include "tests/viewer/window_session_fixture.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/liveview_scene.h"
#include "viewer/liveview/live_view_image_view.h"
#include "viewer/still/still_image_view_controller.h"

namespace liveviewmenutest {

// A new shot as the device announces it: its record, then the whole object.
bool pushStill(devsim::Simulator& sim, uint32_t id) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(200, 60, 40));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  const devsim::Bytes jpeg(out.begin(), out.end());
  PtpObjectInfoStruct r{};
  r.objectId = id;
  r.objectFormat = 0x3801;
  r.objectCompressedSize = static_cast<uint32_t>(jpeg.size());
  objectInfoSetFileName(r, "MENU0001.JPG");
  devsim::Bytes record(kObjectInfoBytes);
  std::memcpy(record.data(), &r, kObjectInfoBytes);
  return sim.sendFrame(15, devsim::makeRelayBody(176, record, kObjectInfoBytes)) && sim.pushPtp(2, 0x1009, jpeg);
}

class LiveViewMenu : public WindowSessionTest {
 protected:
  void SetUp() override {
    prepareHome("SavedMenu");
    if (HasFatalFailure()) return;
    UserDefaults::standardUserDefaults().removeObject(kDefaultsLastSessionTime);
    connect(2);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sim->send(canon.message(0, sim->takePushTransactionId())));
    ASSERT_TRUE(kvtest::waitUntil([&] { return view() && !view()->image().isNull(); }));
  }

  LiveViewImageView* view() { return window ? window->stillImageViewController()->liveViewImageView() : nullptr; }

  // Right-clicks the live picture as the window system does, and runs `whileOpen` once the
  // menu is up: from the event loop, which is the menu's own loop where the menu runs one.
  void rightClickThen(const std::function<void()>& whileOpen) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(kvtest::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
          << "the right click opened no menu";
      whileOpen();
      // A menu left up (the fault's path) is put away, so the test ends.
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      ran = true;
    });
    LiveViewImageView* v = view();
    const QPoint at(v->width() / 2, v->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, v->mapToGlobal(at));
    QApplication::sendEvent(v, &event);
    EXPECT_TRUE(kvtest::waitUntil([&] { return ran; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  const devsim::LiveViewScene canon{devsim::LiveViewVendor::Canon};
};

TEST_F(LiveViewMenu, AStillArrivingUnderTheMenuTakesThePaneAndTheMenuWithTheLiveView) {
  QPointer<LiveViewImageView> live = view();
  StillImageViewController* pane = window->stillImageViewController();
  QPointer<QMenu> menu;
  rightClickThen([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(pushStill(*sim, 0x51));
    EXPECT_TRUE(kvtest::waitUntil([&] { return pane->imageScrollView() != nullptr && !pane->shownImage().isNull(); }))
        << "the still did not take the pane";
    EXPECT_EQ(pane->liveViewImageView(), nullptr);
    // The view goes from the event loop, its menu with it.
    EXPECT_TRUE(kvtest::waitUntil([&] { return live.isNull() && menu.isNull(); }));
  });
  EXPECT_TRUE(live.isNull());
  EXPECT_TRUE(menu.isNull());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_FALSE(pane->shownImage().isNull());
  EXPECT_TRUE(window);
}

TEST_F(LiveViewMenu, TheLinkLostUnderTheMenuTakesTheWindowAndTheMenuWithIt) {
  QPointer<LiveViewImageView> live = view();
  QPointer<QMenu> menu;
  rightClickThen([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    sim->closeClient();
    EXPECT_TRUE(kvtest::waitUntil([&] { return window.isNull(); })) << "the window stayed after the loss";
    EXPECT_TRUE(kvtest::waitUntil([&] { return live.isNull() && menu.isNull(); }));
  });
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(live.isNull());
  EXPECT_TRUE(menu.isNull());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The menu still does its work: a colour picked is the grid's, and the pane keeps it.
TEST_F(LiveViewMenu, AColourPickedFromTheMenuIsTheGrids) {
  rightClickThen([&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QMenu* colours = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("Grid Color")) colours = a->menu();
    ASSERT_NE(colours, nullptr);
    ASSERT_FALSE(colours->actions().isEmpty());
    colours->actions().front()->trigger();
  });
  EXPECT_EQ(view()->gridColorCode(), 1u);
}

}  // namespace liveviewmenutest
