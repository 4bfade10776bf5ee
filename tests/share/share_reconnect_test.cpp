// A session that ends with work still queued (a burst onto a slow save folder) and the
// session that starts at once on a new connection: each decodes with its own records, so
// every photo is saved and posted under its own name, whichever queue runs when.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <string>
#include <mutex>

#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_testing.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "support/qt_test_support.h"
#include "tests/share/share_event_log.h"
#include "tools/devsim/simulator.h"

using namespace std::chrono_literals;
using devsim::Bytes;

namespace {

// Holds whoever passes until opened; bounded, so a fault cannot hang the run.
class ReconnectGate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    held_++;
    cv_.notify_all();
    if (!cv_.wait_for(lock, 60s, [&] { return open_; })) gaveUp_ = true;
  }
  int held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  bool gaveUp() {
    std::lock_guard lock(mutex_);
    return gaveUp_;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int held_ = 0;
  bool open_ = false, gaveUp_ = false;
};

// What a file or an image holds, in a line: "1000 x aa" for bytes all alike.
using Contents = std::map<std::string, std::string>;
std::string describe(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.count(bytes[0]) != bytes.size()) return std::to_string(bytes.size()) + " mixed bytes";
  return std::to_string(bytes.size()) + " x " + QByteArray(1, bytes[0]).toHex().toStdString();
}

Bytes reconnectRecord(uint32_t id, const std::string& name) {
  PtpObjectInfoStruct r{};
  r.objectId = id;
  r.captureDate = 1700000000 + id;
  objectInfoSetFileName(r, name);
  Bytes b(kObjectInfoBytes);
  std::memcpy(b.data(), &r, kObjectInfoBytes);
  return devsim::makeRelayBody(176, b, kObjectInfoBytes);
}

class ShareReconnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timing().heartbeatPeriod = 10ms;
    timing().receiveTimeout = 30s;
    // The ending session's queue outlives the stop that gives up waiting for it.
    timing().sessionEndWait = 50ms;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(cacheDir());
    QDir().mkpath(saveDir());
    ASSERT_EQ(cacheLoad(cacheDir().toUtf8().constData(), saveDir().toUtf8().constData()), 1);
    ASSERT_TRUE(sim.start());
    observers.push_back(observeMessageHandled(nullptr, [this] { handled++; }));
    observers.push_back(observeIncomingOobMessage(nullptr, [this] { oob++; }));
    connectAndStart(1);
  }

  void TearDown() override {
    gate.open();
    cacheSetBeforeRenameHook(nullptr);
    ShareComms::instance().setMessageTap(nullptr);
    timing().sessionEndWait = 30s;
    ShareComms::instance().stop();  // collects the ended session's queue too
    for (auto id : observers) NotificationCenter::defaultCenter().removeObserver(id);
    linkDisconnect();
    sim.stop();
    linkResetReceiveTimeout();
    shareSetMode(ShareModeNone);
    cacheClear();
  }

  void connectAndStart(int connection) {
    ASSERT_GE(linkConnect("127.0.0.1", sim.port()), 0);
    ASSERT_TRUE(kvtest::waitUntil([&] { return sim.connectionCount() == connection; }));
    ASSERT_TRUE(sim.waitForClient(30s));
    shareSetMode(ShareModeGeneration2);
    ASSERT_TRUE(ShareComms::instance().start());
  }

  // One photo as the device pushes it: its record, then the whole object.
  void pushPhoto(uint32_t id, const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(sim.sendFrame(15, reconnectRecord(id, name)));
    ASSERT_TRUE(sim.pushPtp(2, 0x1009, bytes));
  }

  // Every file of the save folder, by name.
  // Once the saves queued are done: they follow the posts.
  Contents savedFiles() const {
    EXPECT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
    Contents out;
    for (const QString& name : QDir(saveDir()).entryList(QDir::Files)) {
      QFile f(saveDir() + "/" + name);
      out[name.toStdString()] = f.open(QIODevice::ReadOnly) ? describe(f.readAll()) : "unreadable";
    }
    return out;
  }
  // Every posted whole image, by the name it was posted under.
  Contents postedImages() const {
    Contents out;
    for (const auto& image : log.images()) {
      std::string& seen = out[image->getObjectInfo()->fileName().toStdString()];
      seen += (seen.empty() ? "" : " and again ") + describe(image->getImageData());
    }
    return out;
  }

  QString cacheDir() const { return dir.path() + "/cache"; }
  QString saveDir() const { return dir.path() + "/save"; }

  ScopedTiming restore;
  QTemporaryDir dir;
  devsim::Simulator sim;
  ShareEventLog log;
  std::vector<EventObserverId> observers;
  std::atomic<int> handled{0}, oob{0};
  ReconnectGate gate;
};

}  // namespace

// The first session's handler is held on its GetObject while the session ends and the next
// one, on a new connection, announces its own photo. Released, the held GetObject is still
// saved and posted as the photo its own session announced.
TEST_F(ShareReconnectTest, AHeldObjectOfTheEndedSessionKeepsItsOwnName) {
  ShareComms::instance().setMessageTap([this](const ByteBuffer& m) {
    if (m.size() == 17 + 1000 && m[4] == 10 && m[17] == 0xAA) gate.pass();
  });
  pushPhoto(1, "A.JPG", Bytes(1000, 0xAA));
  ASSERT_TRUE(kvtest::waitUntil([&] { return gate.held() == 1; }));
  ShareComms::instance().stop();  // gives up waiting for the held handler
  EXPECT_FALSE(ShareComms::instance().hasPtpQueue());

  connectAndStart(2);
  ASSERT_TRUE(sim.sendFrame(15, reconnectRecord(2, "B.JPG")));
  ASSERT_TRUE(kvtest::waitUntil([&] { return handled.load() == 2; }));  // both records
  gate.open();
  ASSERT_TRUE(sim.pushPtp(2, 0x1009, Bytes(800, 0xBB)));
  ASSERT_TRUE(kvtest::waitUntil([&] { return handled.load() == 4; }));
  EXPECT_FALSE(gate.gaveUp());

  const Contents expected = {{"A.JPG", "1000 x aa"}, {"B.JPG", "800 x bb"}};
  EXPECT_EQ(savedFiles(), expected);
  EXPECT_EQ(postedImages(), expected);
}

// No hook on the session at all: a burst onto a save folder whose first write is slow, the
// session ended and a new one started at once with a burst of its own. Both queues then
// run side by side; every photo is saved and posted once, under its own name.
TEST_F(ShareReconnectTest, ABurstOntoASlowSaveFolderAcrossAnImmediateReconnectIsFiledWhole) {
  const std::string savePrefix = saveDir().toStdString() + "/";
  std::atomic<bool> slowFirst{true};
  cacheSetBeforeRenameHook([&](const std::string& temp) {
    if (temp.rfind(savePrefix, 0) == 0 && slowFirst.exchange(false)) gate.pass();
    return true;
  });
  constexpr int kShots = 4;
  Contents expected;
  for (int i = 1; i <= kShots; ++i) {
    const std::string name = "A" + std::to_string(i) + ".JPG";
    pushPhoto(uint32_t(i), name, Bytes(1000 + i, uint8_t(0xA0 + i)));
    expected[name] = describe(QByteArray(1000 + i, char(0xA0 + i)));
  }
  ASSERT_TRUE(kvtest::waitUntil([&] { return gate.held() == 1 && oob.load() == kShots; }));
  ShareComms::instance().stop();

  connectAndStart(2);
  for (int i = 1; i <= kShots; ++i) {
    const std::string name = "B" + std::to_string(i) + ".JPG";
    pushPhoto(uint32_t(100 + i), name, Bytes(2000 + i, uint8_t(0xB0 + i)));
    expected[name] = describe(QByteArray(2000 + i, char(0xB0 + i)));
  }
  // The second burst is queued before the first session's disk catches up.
  ASSERT_TRUE(kvtest::waitUntil([&] { return oob.load() == 2 * kShots; }));
  gate.open();
  ASSERT_TRUE(kvtest::waitUntil([&] { return handled.load() == 4 * kShots; }));
  EXPECT_FALSE(gate.gaveUp());

  EXPECT_EQ(savedFiles(), expected);
  EXPECT_EQ(postedImages(), expected);
}
