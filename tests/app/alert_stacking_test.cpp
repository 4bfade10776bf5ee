// The program itself on a virtual X display, as the X server sees it: after a lost link,
// the alert is a transient of the connect window and lies above it, with a window manager
// and without one; the user answers it with a click where it is and connects again; and the
// settings and quit shortcuts work from the camera window.
//
// Skipped where Xvfb, the X tools or the program are missing (scripts/setup installs them).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

#include "tools/devsim/simulator.h"

#include "x_session.h"

namespace {

using namespace xtest;

void lostLinkAlertStaysAboveTheConnectWindow(bool windowManager) {
  for (const char* tool : {"Xvfb", "xdotool", "xprop", "xwininfo"})
    if (!found(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
  if (windowManager && !found("openbox")) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
  if (!QFileInfo(viewerProgram()).isExecutable()) GTEST_SKIP() << "no program at " << viewerProgram().toStdString();
  XDisplay x;
  ASSERT_TRUE(x.start(windowManager)) << "the virtual display did not start";
  const QString label = windowManager ? QStringLiteral("wm") : QStringLiteral("nowm");

  devsim::Simulator sim;
  ASSERT_TRUE(sim.start());
  // A user who chose the save folder before.
  QTemporaryDir home;
  const QString saved = home.path() + QStringLiteral("/Saved");
  ASSERT_TRUE(QDir().mkpath(saved));
  QProcessEnvironment env = x.environment();
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString d = home.path() + QStringLiteral("/") + QString::fromLatin1(var).toLower();
    QDir().mkpath(d);
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QString::fromLatin1(var), d);
  }
  QDir().mkpath(home.path() + QStringLiteral("/Documents"));
  {
    QSettings settings(env.value("XDG_CONFIG_HOME") + QStringLiteral("/Korvalume/korvalume-viewer.conf"),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("SaveFolderPath"), saved);
    settings.setValue(QStringLiteral("SandboxBookmark"), saved.toUtf8());
  }
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("KORVALUME_DEVICE"), QStringLiteral("127.0.0.1:%1").arg(sim.port()));
  // The program's own end is looked at by other tests; here only what it shows.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

  QProcess viewer;
  viewer.setProcessEnvironment(env);
  viewer.setProcessChannelMode(QProcess::ForwardedChannels);
  viewer.start(viewerProgram(), {});
  ASSERT_TRUE(viewer.waitForStarted(10000));
  struct Stop {
    QProcess& p;
    ~Stop() {
      if (p.state() == QProcess::NotRunning) return;
      p.kill();
      p.waitForFinished(10000);
    }
  } stop{viewer};
  const qint64 pid = viewer.processId();
  const QString connectTitle = QStringLiteral("Connect"), cameraTitle = QStringLiteral("Camera");

  std::optional<XWindow> connect, camera;
  ASSERT_TRUE(pollUntil([&] { return (connect = windowNamed(x, pid, connectTitle)).has_value(); }));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // Connect: Return is the connect window's default button.
    ASSERT_TRUE(pollUntil([&] {
      if ((camera = windowNamed(x, pid, cameraTitle))) return true;
      focus(x, connect->id, windowManager);
      x.run("xdotool", {"key", "--clearmodifiers", "Return"});
      return pollUntil([&] { return (camera = windowNamed(x, pid, cameraTitle)).has_value(); }, 50);
    }, 20)) << "Connect opened no camera window";
    if (round == 1) snapshot(x, label + QStringLiteral("-camera"));

    // The device goes away.
    sim.closeClient();
    std::optional<XWindow> alert;
    ASSERT_TRUE(pollUntil([&] {
      if (windowNamed(x, pid, cameraTitle)) return false;
      for (const XWindow& w : windowsOf(x, pid))
        if (w.id != connect->id) alert = w;
      return alert.has_value() && windowNamed(x, pid, connectTitle).has_value();
    })) << "no alert over the connect window after the loss";
    // Let the window manager finish placing them.
    std::vector<unsigned long> order;
    pollUntil([&] {
      order = stacking(x, windowManager);
      return indexIn(order, alert->id) > indexIn(order, connect->id) && indexIn(order, connect->id) >= 0;
    }, 100);
    snapshot(x, label + QStringLiteral("-lost-") + QString::number(round));
    const std::vector<unsigned long> transientFor =
        idsIn(x.run("xprop", {"-id", QString::number(alert->id), "WM_TRANSIENT_FOR"}));
    EXPECT_EQ(transientFor, std::vector<unsigned long>{connect->id}) << "the alert is no transient of the connect window";
    EXPECT_GT(indexIn(order, alert->id), indexIn(order, connect->id)) << "the alert lies under the connect window";
    EXPECT_GE(indexIn(order, connect->id), 0);

    // A click where the alert's OK button is must reach it.
    const Geometry g = geometryOf(x, alert->id);
    ASSERT_GT(g.width, 200);
    // The pointer comes from elsewhere, as a user's hand does.
    x.run("xdotool", {"mousemove", "--sync", "1270", "790"});
    x.run("xdotool", {"mousemove", "--sync", QString::number(g.x + g.width - 20 - 48), QString::number(g.y + g.height - 16 - 14),
                      "click", "1"});
    ASSERT_TRUE(pollUntil([&] {
      for (const XWindow& w : windowsOf(x, pid))
        if (w.id == alert->id) return false;
      return true;
    }, 100)) << "the click on the alert's OK button did not reach it";
  }

  // With the camera window up, the application's items answer there: settings, pressed
  // twice, opens one window; quit ends the program through its own path.
  ASSERT_TRUE(pollUntil([&] {
    if ((camera = windowNamed(x, pid, cameraTitle))) return true;
    focus(x, connect->id, windowManager);
    x.run("xdotool", {"key", "--clearmodifiers", "Return"});
    return pollUntil([&] { return (camera = windowNamed(x, pid, cameraTitle)).has_value(); }, 50);
  }, 20));
  for (int press = 0; press < 2; ++press) {
    focus(x, camera->id, windowManager);
    x.run("xdotool", {"key", "--clearmodifiers", "ctrl+comma"});
    ASSERT_TRUE(pollUntil([&] { return windowNamed(x, pid, QStringLiteral("Settings")).has_value(); }))
        << "the settings shortcut did nothing in the camera window";
  }
  int settingsWindows = 0;
  for (const XWindow& w : windowsOf(x, pid)) settingsWindows += w.name.startsWith(QStringLiteral("Settings"));
  EXPECT_EQ(settingsWindows, 1);
  snapshot(x, label + QStringLiteral("-settings"));
  focus(x, camera->id, windowManager);
  x.run("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(viewer.waitForFinished(30000)) << "the quit shortcut did not end the program";
  EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer.exitCode(), 0);
}

TEST(AlertStacking, WithoutAWindowManager) { lostLinkAlertStaysAboveTheConnectWindow(false); }
TEST(AlertStacking, WithAWindowManager) { lostLinkAlertStaysAboveTheConnectWindow(true); }

}  // namespace
