// Photos the save folder refused, on a virtual X display of 1920 x 1080, with a window
// manager and without one, at the normal and at twice the scale: one alert, which grows
// from 1 to 3 to 46 photos, and the quit window that lists 1, 3 or 46 of them, centred on the screen;
// an alert first shown with all 46 at once, or grown to them before a window manager framed
// it, is as tall as its text and centred over its window.
// With KV_SNAPSHOT_DIR set, each state is written as a PNG to look at.
//
// Skipped where Xvfb, the X tools or the program are missing (scripts/setup installs them).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLayout>

#include <cstring>

#include "model/failed_saves_alert.h"
#include "ptp/base/object_info.h"
#include "ptp/cache/cache_save_queue.h"
#include "quit_window_support.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/simulator.h"
#include "x_session.h"

namespace failed_saves_x11_test {

using namespace xtest;

const QString kConnectTitle = QStringLiteral("Connect");
const QString kCameraTitle = QStringLiteral("Camera");
const QString kQuitTitle = QStringLiteral("Saving Photos");

QString photoName(uint32_t id) { return QStringLiteral("IMG_%1.JPG").arg(id, 4, 10, QLatin1Char('0')); }

bool pushPhoto(devsim::Simulator& sim, uint32_t id) {
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(int(id * 40 % 360), 200, 220));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  const devsim::Bytes jpeg(out.begin(), out.end());
  PtpObjectInfoStruct r{};
  r.objectId = id;
  r.objectFormat = 0x3801;
  r.objectCompressedSize = static_cast<uint32_t>(jpeg.size());
  objectInfoSetFileName(r, photoName(id).toStdString());
  devsim::Bytes record(kObjectInfoBytes);
  std::memcpy(record.data(), &r, kObjectInfoBytes);
  return sim.sendFrame(15, devsim::makeRelayBody(176, record, kObjectInfoBytes)) && sim.pushPtp(2, 0x1009, jpeg);
}

// The program's windows without a title of their own: its alerts.
std::vector<XWindow> alertsOf(const XDisplay& x, qint64 pid) {
  std::vector<XWindow> out;
  for (const XWindow& w : windowsOf(x, pid))
    if (!w.name.startsWith(kConnectTitle) && !w.name.startsWith(kCameraTitle) && !w.name.startsWith(kQuitTitle))
      out.push_back(w);
  return out;
}

// A snapshot once the screen has stopped changing (an alert's text catching up with the
// last refusal), compared by its bytes.
void settledSnapshot(const XDisplay& x, const QString& name) {
  const QByteArray dir = qgetenv("KV_SNAPSHOT_DIR");
  if (dir.isEmpty()) return;
  const QString path = QString::fromLocal8Bit(dir) + "/" + name + ".png";
  QByteArray before;
  for (int i = 0; i < 50; ++i) {
    snapshot(x, name);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray now = f.readAll();
    if (now == before) return;
    before = now;
    QThread::msleep(100);
  }
}

void refusedThenQuit(bool windowManager, int scale, uint32_t quitAt) {
  SCOPED_TRACE(quitAt);
  KV_SKIP_WITHOUT_X_TOOLS(windowManager);
  XDisplay x;
  const QSize screen(1920, 1080);
  ASSERT_TRUE(x.start(windowManager, screen)) << "the virtual display did not start";
  const QString label = QStringLiteral("%1x-%2").arg(scale).arg(windowManager ? "wm" : "nowm");
  devsim::Simulator sim;
  ASSERT_TRUE(sim.start());
  ViewerUnderX viewer;
  ASSERT_TRUE(viewer.start(x, QStringLiteral("127.0.0.1:%1").arg(sim.port()),
                           {QStringLiteral("QT_SCALE_FACTOR=%1").arg(scale)}));
  const qint64 pid = viewer.pid();
  std::optional<XWindow> connect, camera;
  ASSERT_TRUE(pollUntil([&] { return (connect = windowNamed(x, pid, kConnectTitle)).has_value(); }));
  ASSERT_TRUE(pollUntil([&] {
    if ((camera = windowNamed(x, pid, kCameraTitle))) return true;
    focus(x, connect->id, windowManager);
    x.run("xdotool", {"key", "--clearmodifiers", "Return"});
    return pollUntil([&] { return (camera = windowNamed(x, pid, kCameraTitle)).has_value(); }, 50);
  }, 20)) << "Connect opened no camera window";

  // The save folder goes; 1, then 3, then 46 photos are refused.
  ASSERT_TRUE(QDir(viewer.home() + "/Saved").removeRecursively());
  const QString cache = viewer.home() + "/Documents/Cache/";
  uint32_t next = 1;
  size_t mostAlerts = 0;
  for (uint32_t count : {1u, 3u, 46u}) {
    if (count > quitAt) break;
    for (; next <= count; ++next) ASSERT_TRUE(pushPhoto(sim, next));
    // Every record stored (before its save is tried) and an alert up.
    ASSERT_TRUE(pollUntil([&] {
      mostAlerts = std::max(mostAlerts, alertsOf(x, pid).size());
      return QFileInfo::exists(cache + photoName(count) + ".obj") && !alertsOf(x, pid).empty();
    })) << "no alert for " << count << " refused photos";
    if (count == quitAt) settledSnapshot(x, QStringLiteral("failed-saves-alert-%1-%2").arg(count).arg(label));
    mostAlerts = std::max(mostAlerts, alertsOf(x, pid).size());
  }
  EXPECT_EQ(mostAlerts, 1u) << "a refusal while the alert was up opened another";

  // The quit lists them, centred on the screen.
  focus(x, camera->id, windowManager);
  x.run("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
  std::optional<XWindow> quit;
  ASSERT_TRUE(pollUntil([&] { return (quit = windowNamed(x, pid, kQuitTitle)).has_value(); })) << "no quit window";
  const auto centre = [&] {
    const Geometry g = windowManager ? frameOf(x, quit->id) : geometryOf(x, quit->id);
    return QPoint(g.x + g.width / 2, g.y + g.height / 2);
  };
  const auto centred = [&] { return (centre() - QPoint(screen.width() / 2, screen.height() / 2)).manhattanLength() <= 16; };
  pollUntil(centred, windowManager ? 250 : 1);
  settledSnapshot(x, QStringLiteral("quit-refused-%1-%2").arg(quitAt).arg(label));
  EXPECT_TRUE(centred()) << "the quit window's centre is at " << centre().x() << ", " << centre().y();
}

// Answers the alert from the keyboard: Return ("Try Again", or the note's OK) or Escape
// ("Give Up"), once it has been up long enough to take keys meant for it. True once it is gone.
bool answerWithKey(const XDisplay& x, qint64 pid, bool windowManager, const char* key) {
  const std::vector<XWindow> alerts = alertsOf(x, pid);
  if (alerts.empty()) return false;
  const unsigned long id = alerts.front().id;
  const auto gone = [&] {
    for (const XWindow& w : alertsOf(x, pid))
      if (w.id == id) return false;
    return true;
  };
  return pollUntil([&] {
    if (gone()) return true;
    focus(x, id, windowManager);
    x.run("xdotool", {"key", "--clearmodifiers", key});
    return pollUntil(gone, 25);
  }, 40);
}

// A photo refused, the folder back, the alert answered from the keyboard ("Try Again", or
// "Give Up" and then the note's OK): the keys go back to the camera window the alert was
// over, so Ctrl+Q typed next quits.
void keysGoBackAfterTheAnswer(bool windowManager, bool giveUp) {
  SCOPED_TRACE(windowManager ? "with a window manager" : "without a window manager");
  SCOPED_TRACE(giveUp ? "Give Up" : "Try Again");
  KV_SKIP_WITHOUT_X_TOOLS(windowManager);
  XDisplay x;
  ASSERT_TRUE(x.start(windowManager, QSize(1920, 1080))) << "the virtual display did not start";
  devsim::Simulator sim;
  ASSERT_TRUE(sim.start());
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
  focus(x, camera->id, windowManager);

  const QString saved = viewer.home() + "/Saved", away = saved + "-away";
  ASSERT_TRUE(QDir().rename(saved, away));
  ASSERT_TRUE(pushPhoto(sim, 1));
  ASSERT_TRUE(pollUntil([&] { return !alertsOf(x, pid).empty(); })) << "no alert for the refused photo";
  ASSERT_TRUE(QDir().rename(away, saved));
  if (giveUp) {
    ASSERT_TRUE(answerWithKey(x, pid, windowManager, "Escape")) << "Escape did not answer the alert";
    ASSERT_TRUE(pollUntil([&] { return !alertsOf(x, pid).empty(); })) << "no note of the photo given up";
    ASSERT_TRUE(answerWithKey(x, pid, windowManager, "Return")) << "Return did not answer the note";
  } else {
    ASSERT_TRUE(answerWithKey(x, pid, windowManager, "Return")) << "Return did not answer the alert";
    ASSERT_TRUE(pollUntil([&] { return QFileInfo::exists(saved + "/" + photoName(1)); })) << "Try Again saved nothing";
  }
  // The keys, where the user was: Ctrl+Q typed to whatever has them quits.
  const bool backToCamera =
      pollUntil([&] { return x.run("xdotool", {"getwindowfocus"}).toULong() == camera->id; }, 250);
  x.run("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
  EXPECT_TRUE(viewer.process().waitForFinished(30000)) << "Ctrl+Q after Try Again did not quit";
  EXPECT_TRUE(backToCamera) << "the keyboard is with window " << x.run("xdotool", {"getwindowfocus"}).toStdString()
                            << ", not the camera window " << camera->id;
}

TEST(FailedSavesX11, TheAnswerGivesTheKeysBackToTheWindowTheAlertWasOver) {
  for (bool windowManager : {false, true})
    for (bool giveUp : {false, true}) keysGoBackAfterTheAnswer(windowManager, giveUp);
}

TEST(FailedSavesX11, OneAlertAndTheQuitListAtTheNormalScaleWithAWindowManager) {
  for (uint32_t n : {1u, 3u, 46u}) refusedThenQuit(true, 1, n);
}
TEST(FailedSavesX11, OneAlertAndTheQuitListAtTheNormalScaleWithoutAWindowManager) {
  for (uint32_t n : {1u, 3u, 46u}) refusedThenQuit(false, 1, n);
}
TEST(FailedSavesX11, OneAlertAndTheQuitListAtTwiceTheScaleWithAWindowManager) {
  for (uint32_t n : {1u, 3u, 46u}) refusedThenQuit(true, 2, n);
}
TEST(FailedSavesX11, OneAlertAndTheQuitListAtTwiceTheScaleWithoutAWindowManager) {
  for (uint32_t n : {1u, 3u, 46u}) refusedThenQuit(false, 2, n);
}

// The alert's photos, in a child on the parent's display; the child's window thread
// handles no event while the photos are refused, so each burst is one update of the alert.
// KV_ALERT_ORDER "atOnce": the save folder gone, 46 photos refused before the alert's first
// show, which lists them all. "grown": it is shown for 1, and grown to 46 as soon as it is
// shown (the parent may hold the window manager meanwhile). The child says "ready" once
// connected and waits for the parent's "go"; the alert stays up until the parent has looked.
namespace alertChild {

bool fileAppears(const QString& name) {
  const QString path = qEnvironmentVariable("KV_ALERT_STEPS") + "/" + name;
  return kvtest::waitUntil([&] { return QFileInfo::exists(path); }, std::chrono::seconds(120));
}

// Until the save worker has refused `n` photos, without handling an event.
bool refusedWithoutLooking(size_t n) {
  for (int i = 0; i < 6000 && cacheRefusedSaves().size() < n; ++i) QThread::msleep(5);
  return cacheRefusedSaves().size() == n;
}

bool says(QWidget* alert, const QString& text) {
  for (QLabel* label : alert->findChildren<QLabel*>())
    if (label->text().contains(text)) return true;
  return false;
}

}  // namespace alertChild

KV_EXIT_SCENARIO(FailedSavesAlertOnTheDisplay) {
  const bool grown = qEnvironmentVariable("KV_ALERT_ORDER") == QStringLiteral("grown");
  const QString save = apptest::FolderAfterTheEnd::inChild();
  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
  QWidget* camera = apptest::visibleWindow(QStringLiteral("ShareCameraWindow"));
  std::printf("ready\n");
  std::fflush(stdout);
  if (!alertChild::fileAppears(QStringLiteral("go"))) return 5;
  if (!QDir(save).removeRecursively()) return 6;
  QWidget* alert = nullptr;
  const auto shown = [&] { return (alert = FailedSavesAlert::shownWindow()) != nullptr; };
  if (grown) {
    if (!session.push(1, 1) || !alertChild::refusedWithoutLooking(1)) return 7;
    if (!kvtest::waitUntil(shown) || !alertChild::says(alert, QStringLiteral("1 photo is held"))) return 8;
  }
  if (!session.push(grown ? 2 : 1, 46) || !alertChild::refusedWithoutLooking(46)) return 9;
  if (!kvtest::waitUntil([&] { return shown() && alertChild::says(alert, QStringLiteral("46 photos are held")); })) return 10;
  std::printf("alert %llu over %llu needs %d\n", static_cast<unsigned long long>(alert->winId()),
              static_cast<unsigned long long>(camera->winId()), alert->layout()->totalHeightForWidth(alert->width()));
  std::fflush(stdout);
  if (!alertChild::fileAppears(QStringLiteral("looked"))) return 11;
  cacheGiveUpRefusedSaves();
  return 0;
}

// The alert with 46 photos, as the X server has it once the window manager (where one runs)
// has framed it and the program has fitted it: as tall as its text, centred over the camera
// window, inside the screen. `order` as KV_ALERT_ORDER; for "grown", the window manager is
// held from before the alert's show until it has grown, so that it maps and frames the window
// only after the program grew it.
void alertWithALongList(const char* order, bool windowManager, int scale) {
  SCOPED_TRACE(order);
  SCOPED_TRACE(windowManager ? "with a window manager" : "without a window manager");
  SCOPED_TRACE(scale);
  KV_SKIP_WITHOUT_X_TOOLS(windowManager);
  XDisplay x;
  const QSize screen(1920, 1080);
  ASSERT_TRUE(x.start(windowManager, screen)) << "the virtual display did not start";
  const bool holdTheWindowManager = windowManager && std::strcmp(order, "grown") == 0;
  apptest::FolderAfterTheEnd folder;
  QTemporaryDir steps;
  const auto step = [&](const char* name) {
    QFile f(steps.path() + "/" + name);
    (void)f.open(QIODevice::WriteOnly);
  };
  QProcess child;
  QProcessEnvironment env = x.environment();
  env.insert(QStringLiteral("KV_EXIT_SCENARIO"), QStringLiteral("FailedSavesAlertOnTheDisplay"));
  env.insert(QStringLiteral("KV_ALERT_ORDER"), QString::fromLatin1(order));
  env.insert(QStringLiteral("KV_ALERT_STEPS"), steps.path());
  env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // On the display: the test program's own platform is the offscreen one, and the command
  // line overrides it.
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-platform"), QStringLiteral("xcb")});
  ASSERT_TRUE(child.waitForStarted(10000));
  struct End {
    QProcess& p;
    const XDisplay& x;
    std::function<void(const char*)> step;
    ~End() {
      x.resumeWindowManager();
      step("looked");
      if (!p.waitForFinished(30000)) p.kill();
      p.waitForFinished(10000);
    }
  } end{child, x, step};
  const auto line = [&](const QRegularExpression& wanted) {
    QRegularExpressionMatch m;
    pollUntil([&] {
      child.waitForReadyRead(0);
      while (child.canReadLine())
        if ((m = wanted.match(QString::fromLocal8Bit(child.readLine()).trimmed())).hasMatch()) return true;
      return child.state() == QProcess::NotRunning;
    });
    return m;
  };
  ASSERT_TRUE(line(QRegularExpression(QStringLiteral("^ready$"))).hasMatch())
      << "the child did not connect; it ended with " << child.exitCode();
  if (holdTheWindowManager) {
    // Held once it has nothing left to do: every window of the program framed, none gone
    // still listed. Stopped in the middle of its work, it could hold the whole server.
    const auto idle = [&] {
      const std::vector<unsigned long> managed = idsIn(x.run("xprop", {"-root", "_NET_CLIENT_LIST"}));
      const std::vector<XWindow> mapped = windowsOf(x, child.processId());
      if (mapped.empty() || managed.size() != mapped.size()) return false;
      for (const XWindow& w : mapped)
        if (indexIn(managed, w.id) < 0 || !hasFrameExtents(x, w.id)) return false;
      return true;
    };
    ASSERT_TRUE(pollUntil(idle)) << "the window manager did not settle";
    ASSERT_TRUE(x.holdWindowManager());
  }
  step("go");
  const QRegularExpression said(QStringLiteral("^alert (\\d+) over (\\d+) needs (\\d+)$"));
  QRegularExpressionMatch m = line(said);
  if (!m.hasMatch() && holdTheWindowManager && child.state() == QProcess::Running) {
    x.resumeWindowManager();
    ASSERT_FALSE((m = line(said)).hasMatch()) << "the program waited for the window manager while it was held";
  }
  ASSERT_TRUE(m.hasMatch()) << "no alert; the child ended with " << (child.waitForFinished(30000) ? child.exitCode() : -1);
  x.resumeWindowManager();
  const unsigned long alert = m.captured(1).toULong(), owner = m.captured(2).toULong();
  const int need = m.captured(3).toInt() * scale;

  Geometry a, f, o;
  const auto whole = [&] { return a.height >= need; };
  const auto centred = [&] {
    return std::abs((2 * f.x + f.width) - (2 * o.x + o.width)) <= 8 && std::abs((2 * f.y + f.height) - (2 * o.y + o.height)) <= 8;
  };
  const auto inside = [&] { return f.x >= 0 && f.y >= 0 && f.x + f.width <= screen.width() && f.y + f.height <= screen.height(); };
  pollUntil([&] {
    if (windowManager && !hasFrameExtents(x, alert)) return false;
    a = geometryOf(x, alert);
    f = frameOf(x, alert);
    o = frameOf(x, owner);
    return whole() && centred() && inside();
  }, windowManager ? 250 : 50);
  settledSnapshot(x, QStringLiteral("failed-saves-alert-46-%1-%2x-%3").arg(order).arg(scale).arg(windowManager ? "wm" : "nowm"));
  const std::string where = QStringLiteral("alert %1 x %2 at (%3, %4), over %5 x %6 at (%7, %8)")
                                .arg(f.width).arg(f.height).arg(f.x).arg(f.y).arg(o.width).arg(o.height).arg(o.x).arg(o.y)
                                .toStdString();
  EXPECT_TRUE(whole()) << "the text is cut: " << a.height << " px high, it needs " << need << "; " << where;
  EXPECT_TRUE(centred()) << where;
  EXPECT_TRUE(inside()) << where;
}

TEST(FailedSavesX11, AnAlertWithALongListIsAsTallAsItsTextAndCentredOverItsWindow) {
  for (const char* order : {"atOnce", "grown"})
    for (bool windowManager : {false, true})
      for (int scale : {1, 2}) alertWithALongList(order, windowManager, scale);
}

}  // namespace failed_saves_x11_test
