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

namespace {

QString viewerProgram() {
  const QString fromEnv = qEnvironmentVariable("KV_VIEWER_PROGRAM");
  if (!fromEnv.isEmpty()) return fromEnv;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../app/korvalume-viewer");
}

bool found(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

// Polls until done, at most `tries` times 20 ms apart.
bool pollUntil(const std::function<bool()>& done, int tries = 1500) {
  for (int i = 0; i < tries; ++i) {
    if (done()) return true;
    QThread::msleep(20);
  }
  return done();
}

// One virtual display, with or without a window manager, and the X tools pointed at it.
class XDisplay {
 public:
  ~XDisplay() {
    for (QProcess* p : {&wm_, &server_})
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
          p->kill();
          p->waitForFinished(5000);
        }
      }
  }

  bool start(bool windowManager) {
    // Xvfb picks a free display and says which on the descriptor given.
    const QString numberFile = dir_.path() + QStringLiteral("/display");
    server_.setProgram(QStringLiteral("sh"));
    server_.setArguments({QStringLiteral("-c"),
                          QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>'%1'").arg(numberFile)});
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start();
    if (!server_.waitForStarted(10000)) return false;
    if (!pollUntil([&] {
          QFile f(numberFile);
          return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().size() > 0 && f.size() > 1;
        }))
      return false;
    QFile f(numberFile);
    f.open(QIODevice::ReadOnly);
    display_ = QStringLiteral(":") + QString::fromLatin1(f.readAll().trimmed());
    if (!windowManager) return true;
    wm_.setProgram(QStringLiteral("openbox"));
    wm_.setArguments({QStringLiteral("--sm-disable")});
    wm_.setProcessEnvironment(environment());
    wm_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wm_.start();
    if (!wm_.waitForStarted(10000)) return false;
    // Managing once it has announced itself on the root window.
    return pollUntil([&] { return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); });
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
  }

  QString run(const char* program, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QString::fromLatin1(program), args);
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished(5000);
      return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
  }

  QString display() const { return display_; }

 private:
  QTemporaryDir dir_;
  QProcess server_, wm_;
  QString display_;
};

struct XWindow {
  unsigned long id = 0;
  QString name;
};

// The program's mapped windows.
std::vector<XWindow> windowsOf(const XDisplay& x, qint64 pid) {
  std::vector<XWindow> out;
  const QString ids = x.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
  for (const QString& line : ids.split('\n', Qt::SkipEmptyParts)) {
    XWindow w;
    w.id = line.trimmed().toULong();
    w.name = x.run("xdotool", {"getwindowname", QString::number(w.id)});
    if (w.id != 0) out.push_back(w);
  }
  return out;
}

std::optional<XWindow> windowNamed(const XDisplay& x, qint64 pid, const QString& title) {
  for (const XWindow& w : windowsOf(x, pid))
    if (w.name == title || w.name.startsWith(title + QStringLiteral(" "))) return w;
  return std::nullopt;
}

// Window ids in a property such as "WM_TRANSIENT_FOR(WINDOW): window id # 0x1400007".
std::vector<unsigned long> idsIn(const QString& text) {
  std::vector<unsigned long> out;
  static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto it = hex.globalMatch(text.section(':', 1)); it.hasNext();) out.push_back(it.next().captured(0).toULong(nullptr, 16));
  return out;
}

// The top-level windows from bottom to top: the window manager's list when one runs, the
// root window's children otherwise.
std::vector<unsigned long> stacking(const XDisplay& x, bool windowManager) {
  if (windowManager) return idsIn(x.run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}));
  std::vector<unsigned long> out;
  static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-fA-F]+) "));
  for (const QString& line : x.run("xwininfo", {"-root", "-children"}).split('\n')) {
    const auto m = child.match(line);
    if (m.hasMatch()) out.push_back(m.captured(1).toULong(nullptr, 16));
  }
  // xwininfo lists the children top first.
  std::reverse(out.begin(), out.end());
  return out;
}

int indexIn(const std::vector<unsigned long>& list, unsigned long id) {
  const auto it = std::find(list.begin(), list.end(), id);
  return it == list.end() ? -1 : int(it - list.begin());
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(const XDisplay& x, unsigned long id) {
  Geometry g;
  const QString info = x.run("xwininfo", {"-id", QString::number(id)});
  static const QRegularExpression field(QStringLiteral("(Absolute upper-left X|Absolute upper-left Y|Width|Height):\\s+(-?\\d+)"));
  for (auto it = field.globalMatch(info); it.hasNext();) {
    const auto m = it.next();
    const int v = m.captured(2).toInt();
    const QString k = m.captured(1);
    if (k.endsWith('X')) g.x = v;
    else if (k.endsWith('Y')) g.y = v;
    else if (k == QLatin1String("Width")) g.width = v;
    else g.height = v;
  }
  return g;
}

// Keyboard input goes to that window (through the window manager when one runs).
void focus(const XDisplay& x, unsigned long id, bool windowManager) {
  x.run("xdotool", {windowManager ? "windowactivate" : "windowfocus", "--sync", QString::number(id)});
}

void snapshot(const XDisplay& x, const QString& name) {
  const QByteArray dir = qgetenv("KV_SNAPSHOT_DIR");
  const QString grab = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/screengrab/korvalume-screengrab");
  if (dir.isEmpty() || !QFileInfo(grab).isExecutable()) return;
  QProcess p;
  QProcessEnvironment env = x.environment();
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  p.setProcessEnvironment(env);
  p.start(grab, {QString::fromLocal8Bit(dir) + QStringLiteral("/") + name + QStringLiteral(".png")});
  p.waitForFinished(10000);
}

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
