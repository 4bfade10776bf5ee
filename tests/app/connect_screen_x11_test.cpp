// The connect screen on a virtual X display, with a window manager and without one, as a
// user meets it: a camera window the user closes brings the connect screen back with no
// alert, and Connect works at once; after a loss the device causes, the alert is up the
// moment the connect screen is back, so a press made then is never lost.
//
// Skipped where Xvfb, the X tools or the program are missing (scripts/setup installs them).
#include <gtest/gtest.h>

#include <functional>

#include "tools/devsim/simulator.h"
#include "x_session.h"

namespace connect_screen_x11_test {

using namespace xtest;

const QString kConnectTitle = QStringLiteral("Connect");
const QString kCameraTitle = QStringLiteral("Camera");

bool isNamed(const XWindow& w, const QString& title) { return w.name == title || w.name.startsWith(title + " "); }

struct Screen {
  const XDisplay& x;
  devsim::Simulator& sim;
  qint64 pid;
  bool windowManager;

  std::optional<XWindow> window(const QString& title) const { return windowNamed(x, pid, title); }
  // Mapped windows that are neither the connect nor the camera window: alerts.
  std::vector<XWindow> alerts() const {
    std::vector<XWindow> out;
    for (const XWindow& w : windowsOf(x, pid))
      if (!isNamed(w, kConnectTitle) && !isNamed(w, kCameraTitle)) out.push_back(w);
    return out;
  }
  // A click on the alert's OK button, where it is, the pointer coming from elsewhere.
  void answer(const XWindow& alert) const {
    const Geometry g = geometryOf(x, alert.id);
    const int scale = qEnvironmentVariableIntValue("KV_X11_SCALE") == 2 ? 2 : 1;
    x.run("xdotool", {"mousemove", "--sync", "1270", "790"});
    x.run("xdotool", {"mousemove", "--sync", QString::number(g.x + g.width - (20 + 48) * scale),
                      QString::number(g.y + g.height - (16 + 14) * scale), "click", "1"});
  }
  // Connect by the connect window's default key, Return, once it has the keyboard.
  void pressConnect(const XWindow& connect) const {
    focus(x, connect.id, windowManager);
    x.run("xdotool", {"key", "--clearmodifiers", "Return"});
  }
};

// The device goes away while the camera window is up.
void deviceLoss(const Screen& screen, const XWindow& connect, const std::function<bool()>& connectNow, const QString& shot) {
  // The device goes away. The moment the connect screen is back, the alert is up too, or
  // else a press made then connects.
  const int connections = screen.sim.connectionCount();
  screen.sim.closeClient();
  ASSERT_TRUE(pollUntil([&] { return !screen.window(kCameraTitle) && screen.window(kConnectTitle); }, 3000));
  std::vector<XWindow> alertsAsItCameBack = screen.alerts();
  // The user presses Connect as soon as they see it. A window manager maps the alert a
  // moment after the screen it belongs to, and gives it the keyboard: once the screen has
  // the keyboard, what the user sees is what they press on.
  focus(screen.x, connect.id, screen.windowManager);
  if (alertsAsItCameBack.empty()) alertsAsItCameBack = screen.alerts();
  if (alertsAsItCameBack.empty()) screen.x.run("xdotool", {"key", "--clearmodifiers", "Return"});
  std::optional<XWindow> alert;
  ASSERT_TRUE(pollUntil([&] {
    const auto a = screen.alerts();
    if (!a.empty()) alert = a.front();
    return alert.has_value() || screen.window(kCameraTitle).has_value();
  })) << "neither an alert nor a connect after the loss";
  snapshot(screen.x, shot);
  if (alertsAsItCameBack.empty()) {
    EXPECT_TRUE(pollUntil([&] { return screen.sim.connectionCount() > connections; }, 500))
        << "the connect screen came back without the alert, and a press made on it was dropped";
  }
  if (alert) {
    // Answered, the screen connects again on the next press.
    screen.answer(*alert);
    ASSERT_TRUE(pollUntil([&] { return screen.alerts().empty(); }));
    ASSERT_TRUE(connectNow());
  }
}

void userCloseAndDeviceLoss(bool windowManager) {
  KV_SKIP_WITHOUT_X_TOOLS(windowManager);
  XDisplay x;
  ASSERT_TRUE(x.start(windowManager)) << "the virtual display did not start";
  const QString label = windowManager ? QStringLiteral("close-wm") : QStringLiteral("close-nowm");
  devsim::Simulator sim;
  ASSERT_TRUE(sim.start());
  ViewerUnderX viewer;
  ASSERT_TRUE(viewer.start(x, QStringLiteral("127.0.0.1:%1").arg(sim.port()),
                           // KV_X11_SCALE=2 draws at twice the pixels (for a look at the screenshots).
                           {QStringLiteral("QT_SCALE_FACTOR=%1").arg(qEnvironmentVariableIntValue("KV_X11_SCALE") == 2 ? 2 : 1)}));
  const Screen screen{x, sim, viewer.pid(), windowManager};
  std::optional<XWindow> connect;
  ASSERT_TRUE(pollUntil([&] { return (connect = screen.window(kConnectTitle)).has_value(); }));
  auto connectNow = [&] {
    return pollUntil([&] {
      if (screen.window(kCameraTitle)) return true;
      if (!screen.alerts().empty()) return false;
      screen.pressConnect(*connect);
      return pollUntil([&] { return screen.window(kCameraTitle).has_value(); }, 50);
    }, 20);
  };

  ASSERT_TRUE(connectNow()) << "Connect opened no camera window";
  if (windowManager) {
    // The user closes the camera window by the window manager's close key (without a
    // window manager there is no close button to press).
    std::optional<XWindow> camera = screen.window(kCameraTitle);
    ASSERT_TRUE(camera);
    focus(x, camera->id, true);
    x.run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(pollUntil([&] { return !screen.window(kCameraTitle) && screen.window(kConnectTitle); }));
    snapshot(x, label + QStringLiteral("-after-user-close"));
    // Connect answers at once, and no alert came between: the camera window opens again.
    std::vector<QString> seen;
    ASSERT_TRUE(pollUntil([&] {
      for (const XWindow& a : screen.alerts()) seen.push_back(a.name);
      if (!seen.empty()) return true;
      return connectNow();
    }));
    EXPECT_TRUE(seen.empty()) << "an alert after the user's own close";
    if (!seen.empty()) {
      screen.answer(screen.alerts().front());
      ASSERT_TRUE(connectNow());
    }
  }

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    deviceLoss(screen, *connect, connectNow, label + QStringLiteral("-after-device-loss-") + QString::number(round));
  }
}

TEST(ConnectScreenX11, WithoutAWindowManager) { userCloseAndDeviceLoss(false); }
TEST(ConnectScreenX11, WithAWindowManager) { userCloseAndDeviceLoss(true); }

}  // namespace connect_screen_x11_test
