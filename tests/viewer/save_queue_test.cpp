// A slow save folder delays only the saving, through the real window against the
// simulator: while one photo's save is held, the thumbnails and photos the device pushes
// after it reach the strip, and a click on a photo still waiting for its save shows its
// bytes from memory without asking the device again or saving it twice.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTimer>

#include <chrono>
#include <map>

#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "support/alert_support.h"
#include "support/held_folder.h"
#include "tools/devsim/demo.h"
#include "tools/devsim/demo_images.h"
#include "tools/devsim/frames.h"
#include "viewer/still/still_image_view_controller.h"
#include "window_session_fixture.h"

using namespace std::chrono_literals;

namespace save_queue_test {

QByteArray bytesOf(const devsim::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// Requests for an object's bytes the device was sent: PTP, or device commands other than
// the heartbeat (176) and the client's name (160).
size_t downloadRequests(const devsim::Simulator& sim) {
  size_t n = 0;
  for (const devsim::Frame& f : sim.received())
    n += f.kind() == 10 || (f.kind() == 12 && f.opcode() != 176 && f.opcode() != 160);
  return n;
}

class SaveQueue : public WindowSessionTest {
 protected:
  void SetUp() override {
    prepareHome(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An empty cache: tests before may have cached the very same photos.
    QDir(Utilities::cacheFolderPath()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(Utilities::cacheFolderPath()));
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
  }
  void TearDown() override {
    WindowSessionTest::TearDown();
    ASSERT_TRUE(cacheWaitForSaves(60s));
    SessionList::waitForFileWrites();
    QFile::remove(SessionList::sessionFilePath());
    cacheClear();
  }
  MainThumbnailController* strip() { return window->thumbnailController(); }

  void pushShot(const devsim::DemoShot& s, bool whole) {
    sim->addObject(s.handle, s.file);
    ASSERT_TRUE(sim->sendFrame(15, devsim::makeRelayBody(176, devsim::Demo::relayedRecord(s.record(), 2))));
    ASSERT_TRUE(sim->pushPtp(2, 0x100A, s.thumbnail));
    if (whole) {
      ASSERT_TRUE(sim->pushPtp(2, 0x1009, s.file));
    }
  }
};

TEST_F(SaveQueue, WhileAPhotosSaveIsHeldTheShotsAfterItReachTheStripAndOpenFromMemory) {
  std::vector<devsim::DemoShot> shots;
  for (uint32_t i : {0u, 1u, 2u, 3u, 5u, 6u}) shots.push_back(devsim::makeDemoShot(51, i, 1766100000 + i));
  kvtest::HeldFolder held(save.toStdString());
  connect(2);
  pushShot(shots[0], true);
  held.waitHeld();
  ASSERT_TRUE(held.held());
  // Thumbnails, and a whole photo last, all after the held one.
  for (size_t i = 1; i < shots.size(); ++i) pushShot(shots[i], i == shots.size() - 1);
  const bool allThere = kvtest::waitUntil([&] {
    return strip()->count() == int(shots.size()) && strip()->downloadsPending() == 0 && held.held();
  }, 2s);
  EXPECT_TRUE(allThere) << strip()->count() << " of " << shots.size() << " entries while the first save is held";
  EXPECT_TRUE(held.held()) << "the first save was not held throughout";
  EXPECT_GE(cacheSavesPending(), 1u);

  // The last photo waits behind the held one: a click shows it from memory.
  const int last = strip()->count() - 1;
  if (allThere) {
    QByteArray shown;
    QObject watcher;
    observeImageData(&watcher, [&](const ImageDataEvent& e) {
      if (Dispatch::isMainThread() && e.image) shown = e.image->getImageData();
    });
    const size_t asked = downloadRequests(*sim);
    if (strip()->selectedIndex() == last) strip()->itemClicked(last);
    strip()->itemClicked(last);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !shown.isEmpty(); }, 2s));
    NotificationCenter::defaultCenter().removeObserver(&watcher);
    EXPECT_EQ(shown, bytesOf(shots.back().file));
    EXPECT_EQ(downloadRequests(*sim), asked) << "the device was asked again";
  }
  held.release();
  ASSERT_TRUE(cacheWaitForSaves(60s));
  // Each whole photo saved once, by its own name.
  std::map<QString, QByteArray> saved;
  QDirIterator it(save, QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    saved[QFileInfo(f).fileName()] = f.readAll();
  }
  const std::map<QString, QByteArray> expected{
      {QString::fromStdString(shots.front().fileName), bytesOf(shots.front().file)},
      {QString::fromStdString(shots.back().fileName), bytesOf(shots.back().file)}};
  EXPECT_EQ(saved, expected);
}

}  // namespace save_queue_test
