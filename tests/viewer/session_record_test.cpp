// The session file against the simulator and a save folder that takes 250 ms longer per
// save, as a USB stick or a network folder does: everything a session stores is listed,
// however long after its window has gone its queue stores it, and a reconnect made while
// the ended session still stores keeps each session's objects in their own part.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch.h"
#include "platform/property_list.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "share/share_events.h"
#include "support/alert_support.h"
#include "support/slow_folder.h"
#include "tools/devsim/burst.h"
#include "tools/devsim/frames.h"
#include "window_session_fixture.h"

using namespace std::chrono_literals;

namespace session_record_test {

constexpr auto kSaveDelay = 250ms;

// The handles the session file holds, in order (0 for an element that is no handle).
std::vector<uint32_t> fileHandles() {
  std::vector<uint32_t> out;
  SessionList::waitForFileWrites();
  for (const QVariant& element : propertyListFromFile(SessionList::sessionFilePath()).toList()) {
    const std::optional<PtpObjectInfoStruct> r = sessionRecordForElement(element);
    out.push_back(r ? r->objectId : 0);
  }
  return out;
}

// 40 thumbnails and 10 whole images of 256 KiB: a queue that a slow folder keeps storing
// for seconds after the link has closed. Pictures drawn from `seed` and the one after.
devsim::BurstOptions smallBurst(uint32_t seed) {
  devsim::BurstOptions options;
  options.thumbnails = 40;
  options.images = 10;
  options.thumbnail = devsim::burstJpeg(160, 8 * 1024, seed);
  options.image = devsim::burstJpeg(1200, 256 * 1024, seed + 1);
  return options;
}

std::vector<uint32_t> handlesOf(const std::vector<devsim::BurstObject>& plan) {
  std::vector<uint32_t> out;
  for (const devsim::BurstObject& o : plan) out.push_back(o.record.objectId);
  return out;
}

// The share layer's posts of objects, by handle, counted on its own threads; and the
// device's messages read off the link.
class Posts {
 public:
  Posts() {
    observeShareThumbnailDownloaded(&owner_, [this](const ShareThumbnailDownloadedEvent& e) { note(e.image); });
    observeImageData(&owner_, [this](const ImageDataEvent& e) { note(e.image); });
    observeIncomingOobMessage(&owner_, [this] { ++read_; });
  }
  ~Posts() { NotificationCenter::defaultCenter().removeObserver(&owner_); }
  // Posted objects among these handles.
  size_t among(const std::vector<uint32_t>& handles) {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (uint32_t h : posted_) n += std::find(handles.begin(), handles.end(), h) != handles.end();
    return n;
  }
  int read() const { return read_; }

 private:
  void note(const std::shared_ptr<PtpImageData>& image) {
    if (Dispatch::isMainThread() || !image->getObjectInfo()) return;
    std::lock_guard lock(mutex_);
    posted_.push_back(image->getObjectInfo()->objectId());
  }
  QObject owner_;
  std::mutex mutex_;
  std::vector<uint32_t> posted_;
  int read_ = 0;  // GUI thread
};

class SessionRecord : public WindowSessionTest {
 protected:
  void SetUp() override {
    prepareHome("Saved");
    // Loaded for this home whatever a test before left the cache pointing at.
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
  }
  void TearDown() override {
    ShareComms::instance().setMessageTap(nullptr);
    WindowSessionTest::TearDown();
    SessionList::waitForFileWrites();
    QFile::remove(SessionList::sessionFilePath());
  }

  // A small shot, its record then its whole image, as the device pushes a new one.
  void pushShot(uint32_t id, const char* name) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(int(id % 360), 200, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    PtpObjectInfoStruct r{};
    r.objectId = id;
    r.objectFormat = 0x3801;
    r.objectCompressedSize = uint32_t(jpeg.size());
    objectInfoSetFileName(r, name);
    devsim::Bytes record(kObjectInfoBytes);
    std::memcpy(record.data(), &r, kObjectInfoBytes);
    ASSERT_TRUE(sim->sendFrame(15, devsim::makeRelayBody(176, record)));
    ASSERT_TRUE(sim->pushPtp(2, 0x1009, devsim::Bytes(jpeg.begin(), jpeg.end())));
  }

  // The share layer decodes `allowed` messages, then waits until the test allows more: the
  // first session's queue still holds most of its burst when the link closes and the user
  // reconnects, however busy the machine. (Its saves, which follow the posts, are slow on
  // the slow folder as well.)
  struct DecodeGate {
    std::mutex mutex;
    std::condition_variable changed;
    size_t allowed = 0;
    void allow(size_t more) {
      std::lock_guard lock(mutex);
      allowed += more;
      changed.notify_all();
    }
    void open() { allow(size_t(1) << 40); }
    void pass() {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, 60s, [&] { return allowed > 0; });  // bounded: a failing test ends
      if (allowed > 0) --allowed;
    }
  };
  std::shared_ptr<DecodeGate> holdDecoding(size_t allowed) {
    auto gate = std::make_shared<DecodeGate>();
    gate->allowed = allowed;
    ShareComms::instance().setMessageTap([gate](const ByteBuffer&) { gate->pass(); });
    return gate;
  }

  // Pushes the burst, lets the computer read all of it, then the device closes the link;
  // the window closes on the loss.
  void burstThenLoss(const std::vector<devsim::BurstObject>& plan, const devsim::BurstOptions& options, Posts& posts) {
    const int readBefore = posts.read();
    ASSERT_EQ(devsim::pushBurst(*sim, plan, options), plan.size());
    ASSERT_TRUE(kvtest::waitUntil([&] { return posts.read() - readBefore >= int(plan.size()); }, 120s));
    sim->closeClient();
    ASSERT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }, 60s));
  }
};

// 200 thumbnails and 50 whole images of 1 MiB, the link closed right after: the window goes
// while the queue still stores for many seconds. Once it has stored the last object, the
// file lists all 250, once each, in the order pushed.
TEST_F(SessionRecord, EveryObjectOfABurstIsListedOnceItsQueueHasDrainedOntoASlowFolder) {
  devsim::BurstOptions options;
  options.thumbnail = devsim::burstJpeg(160, 8 * 1024, 1);
  options.image = devsim::burstJpeg(2400, 1 << 20, 2);
  const std::vector<devsim::BurstObject> plan = devsim::burstPlan(options);
  ASSERT_EQ(plan.size(), 250u);
  const std::vector<uint32_t> handles = handlesOf(plan);
  kvtest::SlowFolder slow(save.toStdString(), kSaveDelay);
  Posts posts;
  connect(2);
  burstThenLoss(plan, options, posts);
  ASSERT_TRUE(kvtest::waitUntil([&] { return posts.among(handles) == plan.size(); }, 300s));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(300)));  // the saves follow the posts
  EXPECT_GE(slow.saves(), options.images);
  ShareComms::instance().stop();
  const std::vector<uint32_t> listed = fileHandles();
  EXPECT_EQ(listed.size(), handles.size());
  EXPECT_EQ(listed, handles);
}

// The user connects again at once while the first session's queue still stores, and loads
// the earlier session. The first session's objects, stored before and after the new window
// opened, are listed in the earlier part in the order pushed; the new session's own shots
// follow, each object once.
TEST_F(SessionRecord, AnImmediateReconnectKeepsEachSessionsObjectsOnceInItsOwnPart) {
  timing().sessionEndWait = 1s;  // shorter than the first queue's drain
  const devsim::BurstOptions options = smallBurst(3);
  const std::vector<devsim::BurstObject> plan = devsim::burstPlan(options);
  const std::vector<uint32_t> first = handlesOf(plan);
  const std::vector<uint32_t> second{0x00500001, 0x00500002, 0x00500003};
  kvtest::SlowFolder slow(save.toStdString(), kSaveDelay);
  QTimer answer;
  answer.setInterval(2);
  QObject::connect(&answer, &QTimer::timeout, [] {
    for (QWidget* alert : kvtest::visibleAlerts()) kvtest::clickButton(alert, QStringLiteral("Load Session"));
  });
  answer.start();
  Posts posts;
  connect(2);
  const auto gate = holdDecoding(20);
  burstThenLoss(plan, options, posts);
  ASSERT_LT(posts.among(first), plan.size()) << "the first queue drained before the reconnect";

  // Again, on the same device, as the connect screen does. The first queue stores some
  // before the new window opens, and the rest after.
  ASSERT_EQ(connectRunStep(), ConnectionStatusConnected);
  const size_t beforeWindow = posts.among(first);
  gate->allow(8);
  ASSERT_TRUE(kvtest::waitUntil([&] { return posts.among(first) >= beforeWindow + 2; }, 60s));
  window = ShareCameraWindowController::createAndShowWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->sessionList()->isIdle(); }));
  gate->open();
  pushShot(second[0], "AGAIN_0001.JPG");
  pushShot(second[1], "AGAIN_0002.JPG");
  pushShot(second[2], "AGAIN_0003.JPG");
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return posts.among(first) == plan.size() && posts.among(second) == second.size(); }, 120s));
  answer.stop();
  window->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }));
  ShareComms::instance().stop();
  std::vector<uint32_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  const std::vector<uint32_t> listed = fileHandles();
  EXPECT_EQ(listed.size(), expected.size());
  EXPECT_EQ(listed, expected);
}

// The user reconnects at once and answers "Load Session" only once the first session's
// queue has stored its last object: the objects it stored after the connect, before and
// after the new window opened, come back too, in the order pushed, before this session's
// own shot.
TEST_F(SessionRecord, LoadSessionAnsweredAfterTheEndedQueueDrainedBringsBackItsLateObjects) {
  const devsim::BurstOptions options = smallBurst(7);
  const std::vector<devsim::BurstObject> plan = devsim::burstPlan(options);
  const std::vector<uint32_t> first = handlesOf(plan);
  const uint32_t own = 0x00600001;
  kvtest::SlowFolder slow(save.toStdString(), kSaveDelay);
  // The question is modal: the user's steps run while it waits. This session's shot comes
  // while it is up; the answer once the first queue has stored its last object.
  bool shotPushed = false, answered = false;
  Posts posts;
  std::shared_ptr<DecodeGate> gate;
  QTimer answer;
  answer.setInterval(2);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* alert : kvtest::visibleAlerts()) {
      if (!shotPushed) {
        shotPushed = true;
        gate->open();  // the first queue decodes the rest
        pushShot(own, "AGAIN_0001.JPG");
      } else if (posts.among(first) == plan.size() && posts.among({own}) == 1) {
        answered = kvtest::clickButton(alert, QStringLiteral("Load Session"));
      }
    }
  });
  connect(2);
  gate = holdDecoding(20);
  burstThenLoss(plan, options, posts);
  ASSERT_LT(posts.among(first), plan.size()) << "the first queue drained before the reconnect";

  answer.start();
  ASSERT_EQ(connectRunStep(), ConnectionStatusConnected);
  // The connect run notes the cache as it finds it; the first queue stores more before the
  // window's list takes over the recording, as on a busy machine.
  const size_t beforeWindow = posts.among(first);
  gate->allow(8);
  ASSERT_TRUE(kvtest::waitUntil([&] { return posts.among(first) >= beforeWindow + 2; }, 60s));
  window = ShareCameraWindowController::createAndShowWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(kvtest::waitUntil([&] { return answered && window->sessionList()->isIdle(); }, 180s))
      << (shotPushed ? "not answered" : "no question asked");
  MainThumbnailController* strip = window->thumbnailController();
  EXPECT_TRUE(kvtest::waitUntil([&] { return strip->count() == int(first.size()) + 1; }, 60s))
      << strip->count() << " entries for " << first.size() + 1 << " objects";
  std::vector<uint32_t> shown;
  for (int row = 0; row < strip->count(); ++row) shown.push_back(strip->objectInfoAt(row)->objectId());
  std::vector<uint32_t> expected = first;
  expected.push_back(own);
  EXPECT_EQ(shown, expected);
  answer.stop();
  window->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }));
  ShareComms::instance().stop();
}

}  // namespace session_record_test
