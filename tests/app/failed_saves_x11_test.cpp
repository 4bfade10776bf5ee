// Photos the save folder refused, on a virtual X display of 1920 x 1080, with a window
// manager and without one, at the normal and at twice the scale: one alert, which grows
// from 1 to 3 to 46 photos, and the quit window that lists 1, 3 or 46 of them, centred on the screen.
// With KV_SNAPSHOT_DIR set, each state is written as a PNG to look at.
//
// Skipped where Xvfb, the X tools or the program are missing (scripts/setup installs them).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstring>

#include "ptp/base/object_info.h"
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

}  // namespace failed_saves_x11_test
