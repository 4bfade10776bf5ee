// The refused-photos alert as it tells of a held photo given up for room, on a virtual X
// display of 1920 x 1080, with a window manager and without one, at the normal and at twice
// the scale. The real program holds 256 MiB of refused photos: the 53rd of 5,120,000 bytes
// into a missing folder gives up the first. Run for its PNGs (KV_SNAPSHOT_DIR set), as it
// pushes over a quarter of a gigabyte through the viewer; skipped otherwise, and where Xvfb,
// the X tools or the program are missing.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstring>

#include "ptp/base/object_info.h"
#include "ptp/link/commands.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/simulator.h"
#include "x_session.h"

namespace held_photos_x11_test {

using namespace xtest;

const QString kConnectTitle = QStringLiteral("Connect");
const QString kCameraTitle = QStringLiteral("Camera");

QString photoName(uint32_t id) { return QStringLiteral("IMG_%1.JPG").arg(id, 4, 10, QLatin1Char('0')); }

// A photo as large as the device sends whole: a small picture, then padding.
bool pushLargePhoto(devsim::Simulator& sim, uint32_t id) {
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(int(id * 40 % 360), 200, 220));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  devsim::Bytes jpeg(out.begin(), out.end());
  jpeg.resize(kDevGetObjectLimit, uint8_t(id));
  PtpObjectInfoStruct r{};
  r.objectId = id;
  r.objectFormat = 0x3801;
  r.objectCompressedSize = static_cast<uint32_t>(jpeg.size());
  objectInfoSetFileName(r, photoName(id).toStdString());
  devsim::Bytes record(kObjectInfoBytes);
  std::memcpy(record.data(), &r, kObjectInfoBytes);
  return sim.sendFrame(15, devsim::makeRelayBody(176, record, kObjectInfoBytes)) && sim.pushPtp(2, 0x1009, jpeg);
}

std::vector<XWindow> alertsOf(const XDisplay& x, qint64 pid) {
  std::vector<XWindow> out;
  for (const XWindow& w : windowsOf(x, pid))
    if (!w.name.startsWith(kConnectTitle) && !w.name.startsWith(kCameraTitle)) out.push_back(w);
  return out;
}

// A snapshot once the screen has stopped changing (the alert's text catching up with the
// last refusal), compared by its bytes.
void settledSnapshot(const XDisplay& x, const QString& name) {
  const QString path = qEnvironmentVariable("KV_SNAPSHOT_DIR") + "/" + name + ".png";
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

void givenUpForRoom(bool windowManager, int scale) {
  if (qEnvironmentVariableIsEmpty("KV_SNAPSHOT_DIR")) GTEST_SKIP() << "run for its PNGs: set KV_SNAPSHOT_DIR";
  KV_SKIP_WITHOUT_X_TOOLS(windowManager);
  XDisplay x;
  ASSERT_TRUE(x.start(windowManager, QSize(1920, 1080))) << "the virtual display did not start";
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

  ASSERT_TRUE(QDir(viewer.home() + "/Saved").removeRecursively());
  const QString cache = viewer.home() + "/Documents/Cache/";
  constexpr uint32_t kPhotos = 53;
  for (uint32_t id = 1; id <= kPhotos; ++id) {
    ASSERT_TRUE(pushLargePhoto(sim, id));
    // One at a time, so that the viewer never holds more than the device sent.
    ASSERT_TRUE(pollUntil([&] { return QFileInfo::exists(cache + photoName(id) + ".obj"); }, 1500));
  }
  ASSERT_TRUE(pollUntil([&] { return !alertsOf(x, pid).empty(); }, 1500)) << "no alert";
  settledSnapshot(x, QStringLiteral("held-given-up-for-room-%1").arg(label));
  EXPECT_EQ(alertsOf(x, pid).size(), 1u);
}

TEST(HeldPhotosX11, APhotoGivenUpForRoomAtTheNormalScaleWithAWindowManager) { givenUpForRoom(true, 1); }
TEST(HeldPhotosX11, APhotoGivenUpForRoomAtTheNormalScaleWithoutAWindowManager) { givenUpForRoom(false, 1); }
TEST(HeldPhotosX11, APhotoGivenUpForRoomAtTwiceTheScaleWithAWindowManager) { givenUpForRoom(true, 2); }
TEST(HeldPhotosX11, APhotoGivenUpForRoomAtTwiceTheScaleWithoutAWindowManager) { givenUpForRoom(false, 2); }

}  // namespace held_photos_x11_test
