// Where the program's windows open on a virtual X display, with a window manager and
// without one, at twice the scale on a 1920 x 1080 screen and at the normal scale: each
// opens wholly inside the screen, decorations and all; the settings window and an alert
// open centred over the window they belong to, also where no window manager places them.
//
// Skipped where Xvfb, the X tools or the program are missing (scripts/setup installs them).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/devsim/simulator.h"
#include "x_session.h"

namespace window_placement_x11_test {

using namespace xtest;

const QString kConnectTitle = QStringLiteral("Connect");
const QString kCameraTitle = QStringLiteral("Camera");
const QString kSettingsTitle = QStringLiteral("Settings");

std::string describe(const Geometry& g) {
  return QStringLiteral("%1 x %2 at (%3, %4)").arg(g.width).arg(g.height).arg(g.x).arg(g.y).toStdString();
}

struct Session {
  const XDisplay& x;
  qint64 pid;
  bool windowManager;
  QSize screen;

  std::optional<XWindow> window(const QString& title) const { return windowNamed(x, pid, title); }

  // The window once it is mapped and, under a window manager, framed.
  std::optional<XWindow> waitFor(const QString& title) const {
    std::optional<XWindow> w;
    pollUntil([&] { return (w = window(title)).has_value() && (!windowManager || hasFrameExtents(x, w->id)); });
    return w;
  }

  bool inside(const Geometry& f) const {
    return f.width > 0 && f.x >= 0 && f.y >= 0 && f.x + f.width <= screen.width() && f.y + f.height <= screen.height();
  }

  // A window manager's frame is known only once it is drawn: the program may fit the window
  // again then.
  void expectInsideTheScreen(const XWindow& w) const {
    Geometry f;
    pollUntil([&] { return inside(f = frameOf(x, w.id)); }, windowManager ? 250 : 1);
    SCOPED_TRACE(w.name.toStdString() + ": " + describe(f));
    EXPECT_GT(f.width, 0);
    EXPECT_GE(f.x, 0);
    EXPECT_GE(f.y, 0);
    EXPECT_LE(f.x + f.width, screen.width());
    EXPECT_LE(f.y + f.height, screen.height());
  }

  void expectCentredOver(const XWindow& w, const XWindow& owner) const {
    const Geometry f = frameOf(x, w.id), o = frameOf(x, owner.id);
    SCOPED_TRACE(w.name.toStdString() + " " + describe(f) + " over " + owner.name.toStdString() + " " + describe(o));
    // A few pixels for rounding at twice the scale and a frame estimated before it is drawn.
    EXPECT_LE(std::abs((2 * f.x + f.width) - (2 * o.x + o.width)), 8);
    EXPECT_LE(std::abs((2 * f.y + f.height) - (2 * o.y + o.height)), 8);
  }

  void press(const XWindow& w, const char* keys) const {
    focus(x, w.id, windowManager);
    x.run("xdotool", {"key", "--clearmodifiers", keys});
  }

  std::optional<XWindow> openSettingsFrom(const XWindow& w) const {
    press(w, "ctrl+comma");
    return waitFor(kSettingsTitle);
  }

  bool closeSettings(const XWindow& settings) const {
    press(settings, "Escape");
    return pollUntil([&] { return !window(kSettingsTitle); });
  }

  // Neither the connect, the camera nor the settings window: an alert.
  std::optional<XWindow> alert() const {
    for (const XWindow& w : windowsOf(x, pid))
      if (!w.name.startsWith(kConnectTitle) && !w.name.startsWith(kCameraTitle) && !w.name.startsWith(kSettingsTitle))
        return w;
    return std::nullopt;
  }
};

void windowsOpenInsideTheScreenAndOverTheirOwner(bool windowManager, int scale, QSize screenSize) {
  KV_SKIP_WITHOUT_X_TOOLS(windowManager);
  XDisplay x;
  ASSERT_TRUE(x.start(windowManager, screenSize)) << "the virtual display did not start";
  const QString label = QStringLiteral("placement-%1x-%2").arg(scale).arg(windowManager ? "wm" : "nowm");
  devsim::Simulator sim;
  ASSERT_TRUE(sim.start());
  ViewerUnderX viewer;
  ASSERT_TRUE(viewer.start(x, QStringLiteral("127.0.0.1:%1").arg(sim.port()), {QStringLiteral("QT_SCALE_FACTOR=%1").arg(scale)}));
  const Session s{x, viewer.pid(), windowManager, screenSize};

  const std::optional<XWindow> connect = s.waitFor(kConnectTitle);
  ASSERT_TRUE(connect);
  s.expectInsideTheScreen(*connect);

  // Settings from the connect screen: over it.
  std::optional<XWindow> settings = s.openSettingsFrom(*connect);
  ASSERT_TRUE(settings) << "the settings shortcut opened nothing on the connect screen";
  snapshot(x, label + QStringLiteral("-connect-settings"));
  s.expectInsideTheScreen(*settings);
  s.expectCentredOver(*settings, *connect);
  ASSERT_TRUE(s.closeSettings(*settings));

  // The camera window, asked for larger than the screen at twice the scale.
  std::optional<XWindow> camera;
  ASSERT_TRUE(pollUntil([&] {
    if ((camera = s.window(kCameraTitle))) return true;
    s.press(*connect, "Return");
    return pollUntil([&] { return (camera = s.window(kCameraTitle)).has_value(); }, 50);
  }, 20)) << "Connect opened no camera window";
  camera = s.waitFor(kCameraTitle);
  ASSERT_TRUE(camera);
  snapshot(x, label + QStringLiteral("-camera"));
  s.expectInsideTheScreen(*camera);

  // Settings from the camera window: over that one.
  settings = s.openSettingsFrom(*camera);
  ASSERT_TRUE(settings) << "the settings shortcut opened nothing in the camera window";
  snapshot(x, label + QStringLiteral("-camera-settings"));
  s.expectInsideTheScreen(*settings);
  s.expectCentredOver(*settings, *camera);
  ASSERT_TRUE(s.closeSettings(*settings));

  // The device goes away: the alert belongs to the connect window that comes back.
  sim.closeClient();
  std::optional<XWindow> alert;
  ASSERT_TRUE(pollUntil([&] {
    return !s.window(kCameraTitle) && s.window(kConnectTitle) && (alert = s.alert()).has_value() &&
           (!windowManager || hasFrameExtents(x, alert->id));
  })) << "no alert after the loss";
  snapshot(x, label + QStringLiteral("-lost-link"));
  s.expectInsideTheScreen(*alert);
  s.expectCentredOver(*alert, *connect);
}

const QSize kFullHd(1920, 1080);

TEST(WindowPlacementX11, TwiceTheScaleWithoutAWindowManager) { windowsOpenInsideTheScreenAndOverTheirOwner(false, 2, kFullHd); }
TEST(WindowPlacementX11, TwiceTheScaleWithAWindowManager) { windowsOpenInsideTheScreenAndOverTheirOwner(true, 2, kFullHd); }
TEST(WindowPlacementX11, NormalScaleWithoutAWindowManager) { windowsOpenInsideTheScreenAndOverTheirOwner(false, 1, kFullHd); }
TEST(WindowPlacementX11, NormalScaleWithAWindowManager) { windowsOpenInsideTheScreenAndOverTheirOwner(true, 1, kFullHd); }

}  // namespace window_placement_x11_test
