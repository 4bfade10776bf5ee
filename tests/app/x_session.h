#pragma once
// The program itself on a virtual X display (Xvfb), with or without a window manager
// (openbox), as the X server sees it: its windows, their stacking and geometry, keyboard
// focus and screenshots, through the X tools (xdotool, xprop, xwininfo).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace xtest {

inline QString viewerProgram() {
  const QString fromEnv = qEnvironmentVariable("KV_VIEWER_PROGRAM");
  if (!fromEnv.isEmpty()) return fromEnv;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../app/korvalume-viewer");
}

inline bool found(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

// Polls until done, at most `tries` times 20 ms apart.
inline bool pollUntil(const std::function<bool()>& done, int tries = 1500) {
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
    unlock();
  }

  // A screen of `size` pixels; the default is what most tests were written against.
  bool start(bool windowManager, QSize size = QSize(1280, 800)) {
    // Tests run side by side, and Xvfb's own pick of a free display races between them:
    // two servers could each take part of one display's sockets, and a client then reach
    // the other test's server. A display is taken here under a lock held for its life, and
    // only where no server listens on it yet (one left by a killed run included).
    for (int n = 20; n < 220 && display_.isEmpty(); ++n) {
      if (!lock(n)) continue;
      if (listened(n) || !startServer(n, size)) unlock();
    }
    if (display_.isEmpty()) return false;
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

  // Stops the window manager, so that what the program asks of it waits (a window mapped,
  // moved or resized stays as it was) until it is resumed; the order of the requests is kept.
  bool holdWindowManager() const {
    return wm_.state() == QProcess::Running && ::kill(pid_t(wm_.processId()), SIGSTOP) == 0;
  }
  void resumeWindowManager() const {
    if (wm_.state() == QProcess::Running) ::kill(pid_t(wm_.processId()), SIGCONT);
  }

 private:
  bool lock(int n) {
    lockFd_ = ::open(QStringLiteral("/tmp/kv-xtest-display-%1.lock").arg(n).toLocal8Bit().constData(),
                     O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
    unlock();
    return false;
  }
  void unlock() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }
  // A server of any kind listens on display n (its socket, or the abstract one).
  static bool listened(int n) {
    QFile sockets(QStringLiteral("/proc/net/unix"));
    if (!sockets.open(QIODevice::ReadOnly)) return false;
    const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(n);
    for (const QByteArray& line : sockets.readAll().split('\n'))
      if (line.trimmed().endsWith(name)) return true;
    return false;
  }
  // -noreset: a server resets when its last client goes (a tool's query before the program
  // has connected), and a client that connects during the reset is turned away.
  bool startServer(int n, QSize size) {
    const QString numberFile = dir_.path() + QStringLiteral("/display");
    QFile::remove(numberFile);
    server_.setProgram(QStringLiteral("sh"));
    server_.setArguments({QStringLiteral("-c"),
                          QStringLiteral("exec Xvfb :%1 -displayfd 3 -screen 0 %2x%3x24 -nolisten tcp -noreset 3>'%4'")
                              .arg(n)
                              .arg(size.width())
                              .arg(size.height())
                              .arg(numberFile)});
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start();
    if (!server_.waitForStarted(10000)) return false;
    // Ready once it has written its number; gone at once where the display is taken.
    const bool ready = pollUntil([&] {
      QFile f(numberFile);
      return server_.state() == QProcess::NotRunning ||
             (f.open(QIODevice::ReadOnly) && f.readAll().trimmed().size() > 0);
    });
    if (!ready || server_.state() == QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished(5000);
      return false;
    }
    display_ = QStringLiteral(":%1").arg(n);
    // In use once a client gets in; a display no client reaches is left for the next number.
    if (!pollUntil([&] { return server_.state() == QProcess::Running && accepts(); }, 250)) {
      display_.clear();
      server_.kill();
      server_.waitForFinished(5000);
      return false;
    }
    return true;
  }
  bool accepts() const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-queryExtensions")});
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished(5000);
      return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           p.readAllStandardOutput().contains("name of display:");
  }

  QTemporaryDir dir_;
  QProcess server_, wm_;
  QString display_;
  int lockFd_ = -1;
};

struct XWindow {
  unsigned long id = 0;
  QString name;
};

// The program's mapped windows.
inline std::vector<XWindow> windowsOf(const XDisplay& x, qint64 pid) {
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

inline std::optional<XWindow> windowNamed(const XDisplay& x, qint64 pid, const QString& title) {
  for (const XWindow& w : windowsOf(x, pid))
    if (w.name == title || w.name.startsWith(title + QStringLiteral(" "))) return w;
  return std::nullopt;
}

// Window ids in a property such as "WM_TRANSIENT_FOR(WINDOW): window id # 0x1400007".
inline std::vector<unsigned long> idsIn(const QString& text) {
  std::vector<unsigned long> out;
  static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto it = hex.globalMatch(text.section(':', 1)); it.hasNext();) out.push_back(it.next().captured(0).toULong(nullptr, 16));
  return out;
}

// The top-level windows from bottom to top: the window manager's list when one runs, the
// root window's children otherwise.
inline std::vector<unsigned long> stacking(const XDisplay& x, bool windowManager) {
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

inline int indexIn(const std::vector<unsigned long>& list, unsigned long id) {
  const auto it = std::find(list.begin(), list.end(), id);
  return it == list.end() ? -1 : int(it - list.begin());
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

inline Geometry geometryOf(const XDisplay& x, unsigned long id) {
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

// The window with the decorations a window manager draws around it, where it has told
// them (_NET_FRAME_EXTENTS); the window alone otherwise.
inline Geometry frameOf(const XDisplay& x, unsigned long id) {
  Geometry g = geometryOf(x, id);
  // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5": left, right, top, bottom.
  const QStringList e = x.run("xprop", {"-id", QString::number(id), "_NET_FRAME_EXTENTS"}).section('=', 1).split(',');
  if (e.size() != 4) return g;
  const int left = e[0].trimmed().toInt(), right = e[1].trimmed().toInt(), top = e[2].trimmed().toInt(),
            bottom = e[3].trimmed().toInt();
  return Geometry{g.x - left, g.y - top, g.width + left + right, g.height + top + bottom};
}

inline bool hasFrameExtents(const XDisplay& x, unsigned long id) {
  return x.run("xprop", {"-id", QString::number(id), "_NET_FRAME_EXTENTS"}).contains('=');
}

// Keyboard input goes to that window (through the window manager when one runs).
inline void focus(const XDisplay& x, unsigned long id, bool windowManager) {
  x.run("xdotool", {windowManager ? "windowactivate" : "windowfocus", "--sync", QString::number(id)});
}

inline void snapshot(const XDisplay& x, const QString& name) {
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

// The viewer started on a display as a user who chose the save folder before (unless asked
// otherwise), its device named by KORVALUME_DEVICE; killed when this goes unless it has ended.
class ViewerUnderX {
 public:
  ~ViewerUnderX() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
  }

  // `saveFolderChosen` false: a first start, no save folder kept.
  bool start(const XDisplay& x, const QString& device, const QStringList& extraEnvironment = {},
             bool saveFolderChosen = true) {
    const QString saved = home_.path() + QStringLiteral("/Saved");
    if (!QDir().mkpath(saved)) return false;
    QProcessEnvironment env = x.environment();
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const QString d = home_.path() + QStringLiteral("/") + QString::fromLatin1(var).toLower();
      QDir().mkpath(d);
      QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      env.insert(QString::fromLatin1(var), d);
    }
    QDir().mkpath(home_.path() + QStringLiteral("/Documents"));
    if (saveFolderChosen) {
      QSettings settings(env.value("XDG_CONFIG_HOME") + QStringLiteral("/Korvalume/korvalume-viewer.conf"),
                         QSettings::IniFormat);
      settings.setValue(QStringLiteral("SaveFolderPath"), saved);
      settings.setValue(QStringLiteral("SandboxBookmark"), saved.toUtf8());
    }
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KORVALUME_DEVICE"), device);
    // The program's own end is looked at by other tests; here only what it shows.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    for (const QString& kv : extraEnvironment) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(viewerProgram(), {});
    return process_.waitForStarted(10000);
  }

  QProcess& process() { return process_; }
  qint64 pid() const { return process_.processId(); }
  QString home() const { return home_.path(); }

 private:
  QTemporaryDir home_;
  QProcess process_;
};

// Skips the test where the tools or the program are missing (scripts/setup installs them).
#define KV_SKIP_WITHOUT_X_TOOLS(windowManager)                                                            \
  do {                                                                                                    \
    for (const char* tool : {"Xvfb", "xdotool", "xprop", "xwininfo"})                                     \
      if (!xtest::found(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";   \
    if ((windowManager) && !xtest::found("openbox"))                                                      \
      GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";                             \
    if (!QFileInfo(xtest::viewerProgram()).isExecutable())                                                \
      GTEST_SKIP() << "no program at " << xtest::viewerProgram().toStdString();                           \
  } while (false)

}  // namespace xtest
