// The program on a virtual X display with the simulator streaming live view: the live
// picture's right-click menu is open when a still arrives, or when the link goes. The
// program goes on (under ASan, nothing freed twice or used after), the menu goes with the
// live view, and the program ends normally afterwards.
//
// Skipped where Xvfb, the X tools or the program are missing (scripts/setup installs them).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <cstring>

#include "ptp/base/object_info.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/liveview.h"
#include "tools/devsim/simulator.h"
#include "x_session.h"

namespace live_view_menu_x11_test {

using namespace xtest;

const QString kConnectTitle = QStringLiteral("Connect");
const QString kCameraTitle = QStringLiteral("Camera");

// A new shot as the device announces it: its record, then the whole object.
bool pushStill(devsim::Simulator& sim, uint32_t id) {
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(QColor(40, 160, 90));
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

// The program's windows without a title of their own (the window system shows the
// application's name): its popups, such as the menu, and its alerts.
std::vector<XWindow> popupsOf(const XDisplay& x, qint64 pid) {
  std::vector<XWindow> out;
  for (const XWindow& w : windowsOf(x, pid))
    if (!w.name.startsWith(kConnectTitle) && !w.name.startsWith(kCameraTitle)) out.push_back(w);
  return out;
}

enum class WhileOpen { StillArrives, LinkLost };

void menuOpenWhile(WhileOpen what, bool windowManager) {
  KV_SKIP_WITHOUT_X_TOOLS(windowManager);
  XDisplay x;
  ASSERT_TRUE(x.start(windowManager)) << "the virtual display did not start";
  const QString label = QStringLiteral("liveview-menu-%1-%2")
                            .arg(what == WhileOpen::StillArrives ? "still" : "lost", windowManager ? "wm" : "nowm");
  devsim::Simulator sim;
  ASSERT_TRUE(sim.start());
  devsim::LiveView live(sim, devsim::LiveView::Options{.vendor = devsim::LiveViewVendor::Canon, .fps = 10});
  live.start();
  ViewerUnderX viewer;
  ASSERT_TRUE(viewer.start(x, QStringLiteral("127.0.0.1:%1").arg(sim.port())));
  const qint64 pid = viewer.pid();

  std::optional<XWindow> connect, camera;
  ASSERT_TRUE(pollUntil([&] { return (connect = windowNamed(x, pid, kConnectTitle)).has_value(); }));
  ASSERT_TRUE(pollUntil([&] {
    if ((camera = windowNamed(x, pid, kCameraTitle))) return true;
    focus(x, connect->id, windowManager);
    x.run("xdotool", {"key", "--clearmodifiers", "Return"});
    return pollUntil([&] { return (camera = windowNamed(x, pid, kCameraTitle)).has_value(); }, 50);
  }, 20)) << "Connect opened no camera window";
  // Live frames shown for a while.
  const uint32_t sent = live.framesSent();
  ASSERT_TRUE(pollUntil([&] { return live.framesSent() >= sent + 10; })) << "no live view streamed";

  // A right click on the live picture, as a user's hand makes it.
  const Geometry g = geometryOf(x, camera->id);
  const QString atX = QString::number(g.x + g.width * 2 / 5), atY = QString::number(g.y + g.height * 2 / 5);
  std::vector<unsigned long> before;
  for (const XWindow& w : popupsOf(x, pid)) before.push_back(w.id);
  std::vector<unsigned long> menu;
  const auto menuUp = [&] {
    menu.clear();
    for (const XWindow& w : popupsOf(x, pid))
      if (indexIn(before, w.id) < 0) menu.push_back(w.id);
    return !menu.empty();
  };
  ASSERT_TRUE(pollUntil([&] {
    focus(x, camera->id, windowManager);
    x.run("xdotool", {"mousemove", "--sync", atX, atY, "click", "3"});
    return pollUntil(menuUp, 50);
  }, 10)) << "the right click opened no menu";
  snapshot(x, label + QStringLiteral("-open"));

  if (what == WhileOpen::StillArrives) {
    ASSERT_TRUE(pushStill(sim, 0x61));
  } else {
    sim.closeClient();
    EXPECT_TRUE(pollUntil([&] { return !windowNamed(x, pid, kCameraTitle); })) << "the camera window stayed";
  }
  // The menu goes with the live view; the program goes on.
  const std::vector<unsigned long> opened = menu;
  EXPECT_TRUE(pollUntil([&] {
    if (viewer.process().state() != QProcess::Running) return true;
    menuUp();
    for (unsigned long id : opened)
      if (indexIn(menu, id) >= 0) return false;
    return true;
  })) << "the menu stayed";
  snapshot(x, label + QStringLiteral("-after"));
  ASSERT_EQ(viewer.process().state(), QProcess::Running) << "the program ended under its menu";

  // And ends as it should: the quit key in a window that takes it (the lost link's alert
  // answered first).
  if (what == WhileOpen::LinkLost) {
    std::optional<XWindow> alert;
    ASSERT_TRUE(pollUntil([&] {
      for (const XWindow& w : popupsOf(x, pid))
        if (indexIn(opened, w.id) < 0) alert = w;
      return alert.has_value();
    })) << "no alert after the loss";
    const Geometry a = geometryOf(x, alert->id);
    x.run("xdotool", {"mousemove", "--sync", QString::number(a.x + a.width - 20 - 48),
                      QString::number(a.y + a.height - 16 - 14), "click", "1"});
    ASSERT_TRUE(pollUntil([&] {
      for (const XWindow& w : windowsOf(x, pid))
        if (w.id == alert->id) return false;
      return true;
    })) << "the alert's OK did not answer it";
  }
  const std::optional<XWindow> front = windowNamed(x, pid, what == WhileOpen::LinkLost ? kConnectTitle : kCameraTitle);
  ASSERT_TRUE(front);
  focus(x, front->id, windowManager);
  x.run("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(viewer.process().waitForFinished(30000)) << "the quit key did not end the program";
  EXPECT_EQ(viewer.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer.process().exitCode(), 0);
}

TEST(LiveViewMenuX11, AStillArrivesUnderTheMenuWithAWindowManager) { menuOpenWhile(WhileOpen::StillArrives, true); }
TEST(LiveViewMenuX11, AStillArrivesUnderTheMenuWithoutAWindowManager) { menuOpenWhile(WhileOpen::StillArrives, false); }
TEST(LiveViewMenuX11, TheLinkIsLostUnderTheMenuWithAWindowManager) { menuOpenWhile(WhileOpen::LinkLost, true); }
TEST(LiveViewMenuX11, TheLinkIsLostUnderTheMenuWithoutAWindowManager) { menuOpenWhile(WhileOpen::LinkLost, false); }

}  // namespace live_view_menu_x11_test
