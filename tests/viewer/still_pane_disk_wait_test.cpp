// The pane shows a picture while the share queue is still writing the next one to a slow
// save folder: the GUI thread reads the cache's tables, it never waits for that write.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_testing.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "tests/support/held_folder.h"
#include "tests/support/qt_test_support.h"
#include "tests/viewer/still_pane_fixtures.h"
#include "tools/devsim/simulator.h"
#include "viewer/still/still_image_view_controller.h"

using namespace std::chrono_literals;

namespace {

using namespace stillpanefix;

devsim::Bytes heldShotRecord(uint32_t id, const char* name) {
  PtpObjectInfoStruct r{};
  r.objectId = id;
  r.objectFormat = kFormatJpeg;
  objectInfoSetFileName(r, name);
  devsim::Bytes b(kObjectInfoBytes);
  std::memcpy(b.data(), &r, kObjectInfoBytes);
  return b;
}


}  // namespace

TEST(StillPaneDiskWait, ShowingAPictureNeverWaitsForTheNextOneBeingSaved) {
  ScopedTiming restore;
  timing().heartbeatPeriod = 10ms;
  timing().receiveTimeout = 30s;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString cache = dir.path() + "/cache", save = dir.path() + "/save";
  QDir().mkpath(cache);
  QDir().mkpath(save);
  ASSERT_EQ(cacheLoad(cache.toUtf8().constData(), save.toUtf8().constData()), 1);

  // The picture the user is about to look at is already saved.
  const QByteArray shown = encodeJpeg(gradientImage(320, 240));
  auto shownInfo = objectInfo("SHOWN.JPG", kFormatJpeg);
  ASSERT_TRUE(cacheStoreObject(*shownInfo->origObjectInfo(),
                               std::span(reinterpret_cast<const uint8_t*>(shown.constData()), size_t(shown.size()))));

  devsim::Simulator sim;
  ASSERT_TRUE(sim.start());
  ASSERT_GE(linkConnect("127.0.0.1", sim.port()), 0);
  ASSERT_TRUE(sim.waitForClient(30s));
  shareSetMode(ShareModeGeneration2);
  std::atomic<int> handled{0};
  const EventObserverId observer = observeMessageHandled(nullptr, [&] { ++handled; });
  ASSERT_TRUE(ShareComms::instance().start());

  StillImageViewController pane;
  pane.view()->resize(640, 480);
  pane.view()->show();

  bool showedWhileHeld = false;
  {
    kvtest::HeldFolder slow(save.toStdString());
    // The next shot: its record, then its whole bytes, which the share queue saves.
    ASSERT_TRUE(sim.sendFrame(15, devsim::makeRelayBody(176, heldShotRecord(41, "NEXT.JPG"), kObjectInfoBytes)));
    ASSERT_TRUE(sim.pushPtp(2, 0x1009, devsim::Bytes(5000, 0x5A)));
    ASSERT_TRUE(kvtest::waitUntil([&] { return slow.held(); }, 10s));

    pane.setImage(shown, shownInfo);
    showedWhileHeld = slow.held();
    slow.release();
  }
  EXPECT_TRUE(showedWhileHeld) << "the GUI thread waited for the save folder's write";
  EXPECT_EQ(pane.view()->findChild<QLabel*>("oFileNameTextField")->text(), QStringLiteral("SHOWN.JPG"));

  // The held write still completes, whole.
  ASSERT_TRUE(kvtest::waitUntil([&] { return handled.load() >= 2; }));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));  // the save follows the post
  QFile next(save + "/NEXT.JPG");
  ASSERT_TRUE(next.open(QIODevice::ReadOnly));
  EXPECT_EQ(next.readAll(), QByteArray(5000, 0x5A));

  ShareComms::instance().stop();
  NotificationCenter::defaultCenter().removeObserver(observer);
  linkDisconnect();
  sim.stop();
  linkResetReceiveTimeout();
  shareSetMode(ShareModeNone);
  cacheLoad(nullptr, nullptr);
}
