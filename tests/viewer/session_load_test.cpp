// "Load Session" through the real window against the simulator: every listed object comes
// back in the list's order, a whole image without a cached thumbnail included; after the
// device restarts (names and handles start again with other pictures) no entry shows,
// selects or absorbs another object; and the strip keeps one entry per object.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "support/alert_support.h"
#include "tools/devsim/burst.h"
#include "tools/devsim/demo.h"
#include "tools/devsim/demo_images.h"
#include "tools/devsim/frames.h"
#include "viewer/still/still_image_view_controller.h"
#include "viewer/strip/thumbnail_view_cell.h"
#include "window_session_fixture.h"

using namespace std::chrono_literals;

namespace {

// The earlier session's shots and the ones after the device's restart.
constexpr uint64_t kSeedBefore = 21, kSeedAfter = 22;
constexpr int64_t kCaptureBefore = 1765000000, kCaptureAfter = 1765500000;

// A picture reduced to a few pixels, for telling two photographs apart.
QImage tiny(const QByteArray& bytes, bool upright) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(upright);
  const QImage image = reader.read();
  return image.isNull() ? image : image.scaled(24, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_RGB32);
}
QImage tiny(const QImage& image) {
  return image.scaled(24, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}
QByteArray bytesOf(const devsim::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

double difference(const QImage& a, const QImage& b) {
  if (a.isNull() || b.isNull() || a.size() != b.size()) return 1e9;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum;
}

class SessionLoad : public WindowSessionTest {
 protected:
  void SetUp() override {
    prepareHome("Saved");
    // Tests before may have pointed the cache elsewhere and then nowhere, unknown to the
    // application's own set-up: loaded here as start-up loads it.
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
    cacheSetDownloadDir(download.constData());
    // The objects an ended session hands on after its window went are listed however
    // long it takes them to come: no cut by the clock in these tests.
    timing().sessionEndWait = 120s;
    watchAlerts();
  }
  void TearDown() override {
    if (demo) demo->stop();
    answer.stop();
    WindowSessionTest::TearDown();
  }

  MainThumbnailController* strip() { return window->thumbnailController(); }
  StillImageViewController* pane() { return window->stillImageViewController(); }

  // Answers the next "Load Session" question once `ready` holds.
  void answerLoadSessionWhen(std::function<bool()> ready = [] { return true; }) {
    loadWhen = std::move(ready);
    answered = false;
  }

  // Runs for the whole test: answers the question as asked for, and reports (then
  // dismisses) any other alert, which would otherwise wait for an answer.
  void watchAlerts() {
    answer.setInterval(2);
    QObject::connect(&answer, &QTimer::timeout, [this] {
      for (QWidget* alert : kvtest::visibleAlerts()) {
        QStringList texts;
        for (QLabel* label : alert->findChildren<QLabel*>()) texts << label->text();
        if (texts.join(' ').contains(QStringLiteral("load the previous session"))) {
          if (!loadWhen) {
            ADD_FAILURE() << "a session was offered that this test did not leave";
            kvtest::clickButton(alert, QStringLiteral("Cancel"));
          } else if (loadWhen() && kvtest::clickButton(alert, QStringLiteral("Load Session"))) {
            answered = true;
            loadWhen = nullptr;
          }
          continue;
        }
        ADD_FAILURE() << "unexpected alert: " << texts.join(QStringLiteral(" | ")).toStdString();
        kvtest::clickButton(alert, QStringLiteral("OK"));
      }
    });
    answer.start();
  }

  void endSession() {
    if (demo) demo->stop();
    if (window) window->close();
    EXPECT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }));
    ShareComms::instance().stop();
    linkDisconnect();
    if (sim) sim->stop();
  }

  // A shot as the device pushes it to the share viewer: its record, its thumbnail, then
  // (unless `whole` is false) the whole file; the simulator keeps the file for downloads.
  void pushShot(const devsim::DemoShot& s, bool whole = true) { pushShot(s, s.record(), whole); }
  // The same with the record the device tells, which may leave out what it knows.
  void pushShot(const devsim::DemoShot& s, const PtpObjectInfoStruct& told, bool whole) {
    sim->addObject(s.handle, s.file);
    ASSERT_TRUE(sim->sendFrame(15, devsim::makeRelayBody(176, devsim::Demo::relayedRecord(told, 2))));
    ASSERT_TRUE(sim->pushPtp(2, 0x100A, s.thumbnail));
    if (whole) {
      ASSERT_TRUE(sim->pushPtp(2, 0x1009, s.file));
    }
  }

  bool showing(const devsim::DemoShot& s) {
    const auto shown = pane()->currentObjectInfo();
    return shown && shown->origObjectInfo()->captureDate == uint64_t(s.captureTime) &&
           shown->fileName().toStdString() == s.fileName && !pane()->shownImage().isNull();
  }

  // Empty cache and save folders, loaded as start-up loads them.
  void freshFolders() {
    SessionList::waitForFileWrites();
    QFile::remove(SessionList::sessionFilePath());
    for (const QString& folder : {Utilities::cacheFolderPath(), save}) {
      QDir(folder).removeRecursively();
      ASSERT_TRUE(QDir().mkpath(folder));
    }
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
  }

  // The bytes a click on the row hands the pane (the window's own post on the GUI thread).
  QByteArray clickedBytes(int row) {
    QByteArray shown;
    QObject watcher;
    observeImageData(&watcher, [&](const ImageDataEvent& e) {
      if (Dispatch::isMainThread() && e.image) shown = e.image->getImageData();
    });
    if (strip()->selectedIndex() == row) strip()->itemClicked(row);  // a click on the selected one deselects it
    strip()->itemClicked(row);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !shown.isEmpty(); }, 60s)) << "row " << row << " opened nothing";
    NotificationCenter::defaultCenter().removeObserver(&watcher);
    return shown;
  }

  std::unique_ptr<devsim::Demo> demo;
  QTimer answer;
  std::function<bool()> loadWhen;
  bool answered = false;
};

// Which of two shots a picture is, by its likeness to each.
bool looksLike(const QImage& picture, const QImage& one, const QImage& other) {
  return difference(picture, one) < difference(picture, other);
}

// A session whose queue still holds whole images when its window goes: they are stored
// and listed, but no strip made their thumbnails. The next window's "Load Session" brings
// back every listed object, in the list's order, each with a picture; the thumbnails made
// for them are kept for the load after.
TEST_F(SessionLoad, EveryListedObjectComesBackInOrderWholeImagesWithoutACachedThumbnailToo) {
  struct Case {
    const char* what;
    int thumbnails, images, imageWidth;
    size_t imageBytes;
    bool deviceCloses;  // the device closes the link right after the last byte; else the user closes the window
  } cases[] = {{"burst, the link closed right after it", 200, 50, 2400, 1 << 20, true},
               {"basic, the link open until the user closes", 2, 3, 1600, 300 * 1024, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devsim::BurstOptions options;
    options.thumbnails = c.thumbnails;
    options.images = c.images;
    options.thumbnail = devsim::burstJpeg(160, 8 * 1024, 5);
    options.image = devsim::burstJpeg(c.imageWidth, c.imageBytes, 6);
    const std::vector<devsim::BurstObject> plan = devsim::burstPlan(options);
    // The share queue stalls at the first whole image until the window has gone.
    size_t firstWhole = 0;
    while (!plan[firstWhole].whole) ++firstWhole;
    connect(2);
    // Shared with the tap, which runs on the session's queue and may outlive a failed step.
    struct Stall {
      std::atomic<bool> windowGone{false};
      std::atomic<int> taken{0};
    };
    auto stall = std::make_shared<Stall>();
    const int stallAt = int(2 * firstWhole + 1);
    ShareComms::instance().setMessageTap([stall, stallAt](const ByteBuffer&) {
      if (++stall->taken != stallAt) return;
      for (int i = 0; i < 12000 && !stall->windowGone; ++i) std::this_thread::sleep_for(10ms);
    });
    struct Release {
      std::shared_ptr<Stall> stall;
      ~Release() { stall->windowGone = true; }
    } release{stall};
    std::atomic<int> posted{0};
    int read = 0;
    QObject counter;
    struct Unobserve {
      QObject* context;
      ~Unobserve() { NotificationCenter::defaultCenter().removeObserver(context); }
    } unobserve{&counter};
    observeShareThumbnailDownloaded(&counter, [&](const ShareThumbnailDownloadedEvent&) {
      if (!Dispatch::isMainThread()) ++posted;
    });
    observeImageData(&counter, [&](const ImageDataEvent&) {
      if (!Dispatch::isMainThread()) ++posted;
    });
    observeIncomingOobMessage(&counter, [&] { ++read; });
    ASSERT_EQ(devsim::pushBurst(*sim, plan, options), plan.size());
    // Every object's message read off the link before it goes, the queue stalled.
    ASSERT_TRUE(kvtest::waitUntil([&] { return stall->taken.load() >= stallAt && read == int(plan.size()); }, 120s));
    if (c.deviceCloses) {
      sim->closeClient();
    } else {
      window->close();
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }, 60s));
    stall->windowGone = true;
    ASSERT_TRUE(kvtest::waitUntil([&] { return posted.load() == int(plan.size()); }, 300s));
    ShareComms::instance().stop();
    ShareComms::instance().setMessageTap(nullptr);
    linkDisconnect();
    sim->stop();
    int withoutThumb = 0;
    for (const devsim::BurstObject& object : plan) {
      PtpObjectInfoStruct r = object.record;
      std::vector<uint8_t> thumb;
      if (object.whole && cacheReadThumb(r, thumb) != 1) ++withoutThumb;
    }
    EXPECT_GT(withoutThumb, 0) << "the case must hold whole images without a cached thumbnail";

    // The next window: "Load Session" brings back all of them, in order, each a picture.
    answerLoadSessionWhen();
    connect(2);
    ASSERT_TRUE(kvtest::waitUntil([&] { return answered && window->sessionList()->isIdle(); }, 120s));
    EXPECT_TRUE(kvtest::waitUntil([&] { return strip()->count() == int(plan.size()); }, 60s))
        << strip()->count() << " of " << plan.size() << " came back";
    ASSERT_TRUE(kvtest::waitUntil([&] {
      for (int row = 0; row < strip()->count(); ++row)
        if (strip()->isPreparing(row)) return false;
      return true;
    }, 60s));
    for (int row = 0; row < std::min(strip()->count(), int(plan.size())); ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(strip()->objectInfoAt(row)->objectId(), plan[size_t(row)].record.objectId);
      EXPECT_FALSE(QImage::fromData(strip()->thumbnailBytesAt(row)).isNull());
    }
    // Made once: the whole images' thumbnails are in the cache for the next load.
    for (const devsim::BurstObject& object : plan) {
      PtpObjectInfoStruct r = object.record;
      std::vector<uint8_t> thumb;
      EXPECT_EQ(cacheReadThumb(r, thumb), 1) << objectInfoFileName(object.record);
    }
    endSession();
    cacheClear();
    SessionList::waitForFileWrites();
    QFile::remove(SessionList::sessionFilePath());
    if (HasFatalFailure()) return;
  }
}

// The device restarts between two sessions: its names and handles start again, with other
// pictures. "Load Session", answered while the new session has shot a few, brings back
// every earlier object, each with its own picture, before this session's shots, which stay
// at the end in the order they came; the selection follows the new shot on show; a click on
// an earlier entry shows that earlier object, also one whose name and handle a new shot
// has taken since.
TEST_F(SessionLoad, AfterTheDeviceRestartsNoEntryShowsSelectsOrAbsorbsAnotherObject) {
  constexpr int kBefore = 10, kAfterBeforeAnswer = 4, kAfterAnswer = 2;
  auto before = [](int i) { return devsim::makeDemoShot(kSeedBefore, uint32_t(i), kCaptureBefore + i); };
  auto after = [](int i) { return devsim::makeDemoShot(kSeedAfter, uint32_t(i), kCaptureAfter + i); };
  std::vector<devsim::DemoShot> earlier, later;
  for (int i = 0; i < kBefore; ++i) earlier.push_back(before(i));
  for (int i = 0; i < kBefore; ++i) later.push_back(after(i));
  ASSERT_EQ(earlier[3].fileName, later[3].fileName);
  ASSERT_EQ(earlier[3].handle, later[3].handle);

  connect(2);
  for (const devsim::DemoShot& s : earlier) pushShot(s);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == kBefore && showing(earlier.back()); }, 120s));
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->downloadsPending() == 0; }));
  endSession();

  // The restarted device: the question stays up while it shoots its first few (the
  // question's own loop runs the window meanwhile).
  answerLoadSessionWhen([&] {
    return window && strip()->count() == kAfterBeforeAnswer && showing(later[kAfterBeforeAnswer - 1]) &&
           strip()->downloadsPending() == 0;
  });
  connect(2);
  for (int i = 0; i < kAfterBeforeAnswer; ++i) pushShot(later[size_t(i)]);
  ASSERT_TRUE(kvtest::waitUntil([&] { return answered && window->sessionList()->isIdle(); }, 60s));
  for (int i = kAfterBeforeAnswer; i < kAfterBeforeAnswer + kAfterAnswer; ++i) pushShot(later[size_t(i)]);
  const devsim::DemoShot& newest = later[kAfterBeforeAnswer + kAfterAnswer - 1];
  const int current = kAfterBeforeAnswer + kAfterAnswer;
  // The new shots under the same names and handles are other photos: every earlier one comes back.
  const int kept = kBefore;
  EXPECT_TRUE(kvtest::waitUntil([&] { return strip()->count() == kept + current && showing(newest); }, 120s))
      << "entries: " << strip()->count();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    for (int row = 0; row < strip()->count(); ++row)
      if (strip()->isPreparing(row)) return false;
    return true;
  }, 60s));
  std::vector<std::string> names;
  for (int row = 0; row < strip()->count(); ++row) names.push_back(strip()->objectInfoAt(row)->fileName().toStdString());
  SCOPED_TRACE(testing::PrintToString(names));
  ASSERT_EQ(strip()->count(), kept + current);

  // Each earlier entry is its own earlier object, picture and all, in the list's order.
  for (int row = 0; row < kept; ++row) {
    SCOPED_TRACE(row);
    const devsim::DemoShot& mine = earlier[size_t(row)];
    const devsim::DemoShot& other = later[size_t(row)];
    const auto info = strip()->objectInfoAt(row);
    EXPECT_TRUE(strip()->isEarlier(row));
    EXPECT_EQ(info->fileName().toStdString(), mine.fileName);
    EXPECT_EQ(info->origObjectInfo()->captureDate, uint64_t(mine.captureTime));
    EXPECT_TRUE(looksLike(tiny(strip()->thumbnailBytesAt(row), false), tiny(bytesOf(mine.thumbnail), false),
                          tiny(bytesOf(other.thumbnail), false)));
  }
  // This session's shots, all at the end in the order they came.
  for (int i = 0; i < current; ++i) {
    SCOPED_TRACE(i);
    const auto info = strip()->objectInfoAt(kept + i);
    EXPECT_FALSE(strip()->isEarlier(kept + i));
    EXPECT_EQ(info->fileName().toStdString(), later[size_t(i)].fileName);
    EXPECT_EQ(info->origObjectInfo()->captureDate, uint64_t(later[size_t(i)].captureTime));
  }
  // The new shot on show is the one selected.
  EXPECT_EQ(strip()->selectedIndex(), kept + current - 1);

  if (const char* dir = std::getenv("KV_TEST_PNG_DIR"))
    window->window()->grab().save(QStringLiteral("%1/session_load_after_restart.png").arg(QString::fromLocal8Bit(dir)));

  // What the pane is given from a click, on the GUI thread.
  std::vector<uint32_t> clicked;
  QObject watcher;
  struct Unobserve {
    QObject* context;
    ~Unobserve() { NotificationCenter::defaultCenter().removeObserver(context); }
  } unobserve{&watcher};
  observeImageData(&watcher, [&](const ImageDataEvent& e) {
    if (Dispatch::isMainThread() && e.image) clicked.push_back(e.image->getObjectInfo()->objectId());
  });

  // A click on an earlier entry shows that earlier object.
  const int sixth = 6;
  strip()->itemClicked(sixth);
  ASSERT_TRUE(kvtest::waitUntil([&] { return showing(earlier[6]); }, 60s));
  EXPECT_TRUE(looksLike(tiny(pane()->shownImage()), tiny(bytesOf(earlier[6].jpeg), true), tiny(bytesOf(later[6].jpeg), true)));
  EXPECT_EQ(strip()->selectedIndex(), sixth);

  // The device shoots its 7th (its record and thumbnail so far): its entry comes at the
  // end, and the highlight stays on the earlier 7th on show.
  pushShot(later[6], false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == kept + current + 1; }, 60s));
  EXPECT_EQ(strip()->selectedIndex(), sixth);
  EXPECT_TRUE(showing(earlier[6]));

  // And its 8th: the cache now holds the new one under that name and handle too, beside the
  // earlier one. A click on the earlier 8th shows the earlier 8th; the 9th after it the 9th.
  pushShot(later[7], false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == kept + current + 2; }, 60s));
  ASSERT_TRUE(kvtest::waitUntil([&] {
    PtpObjectInfoStruct cached{};
    return cacheGetRecord(later[7].record(), &cached) == 1 && cached.captureDate == uint64_t(later[7].captureTime);
  }));
  clicked.clear();
  strip()->itemClicked(7);
  ASSERT_TRUE(kvtest::waitUntil([&] { return showing(earlier[7]); }, 60s));
  EXPECT_TRUE(looksLike(tiny(pane()->shownImage()), tiny(bytesOf(earlier[7].jpeg), true), tiny(bytesOf(later[7].jpeg), true)));
  strip()->itemClicked(8);
  ASSERT_TRUE(kvtest::waitUntil([&] { return showing(earlier[8]); }, 60s));
  EXPECT_TRUE(looksLike(tiny(pane()->shownImage()), tiny(bytesOf(earlier[8].jpeg), true), tiny(bytesOf(later[8].jpeg), true)));
  EXPECT_EQ(clicked, (std::vector<uint32_t>{earlier[7].handle, earlier[8].handle}));
  EXPECT_EQ(strip()->count(), kept + current + 2);
  EXPECT_EQ(strip()->objectInfoAt(kept + current)->origObjectInfo()->captureDate, uint64_t(later[6].captureTime));
  EXPECT_EQ(strip()->objectInfoAt(kept + current + 1)->origObjectInfo()->captureDate, uint64_t(later[7].captureTime));
  endSession();
  if (HasFatalFailure()) return;

  // The next session loads the list the two wrote: every object of both, in the list's
  // order, each itself.
  answerLoadSessionWhen();
  connect(2);
  ASSERT_TRUE(kvtest::waitUntil([&] { return answered && window->sessionList()->isIdle(); }, 60s));
  std::vector<const devsim::DemoShot*> expected;
  for (const devsim::DemoShot& s : earlier) expected.push_back(&s);
  for (int i = 0; i < current + 2; ++i) expected.push_back(&later[size_t(i)]);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == int(expected.size()); }, 60s)) << strip()->count();
  for (size_t row = 0; row < expected.size(); ++row) {
    SCOPED_TRACE(row);
    const auto info = strip()->objectInfoAt(int(row));
    EXPECT_EQ(info->fileName().toStdString(), expected[row]->fileName);
    EXPECT_EQ(info->origObjectInfo()->captureDate, uint64_t(expected[row]->captureTime));
  }
}

// A whole image whose bytes hold no picture: its entry shows that it failed. The device's
// own thumbnail of that object, coming after, fills that entry; no second one is made.
TEST_F(SessionLoad, ADevicesThumbnailFillsTheFailedEntryOfItsWholeImage) {
  for (int generation : {2, 1}) {
    SCOPED_TRACE(generation);
    connect(generation);
    const devsim::DemoShot s = devsim::makeDemoShot(kSeedBefore, 1, kCaptureBefore);
    PtpObjectInfoStruct record = s.record();
    const devsim::Bytes noPicture(40000, 0x5A);
    record.objectCompressedSize = uint32_t(noPicture.size());
    ASSERT_TRUE(sim->sendFrame(15, devsim::makeRelayBody(176, devsim::Demo::relayedRecord(record, generation))));
    ASSERT_TRUE(sim->pushPtp(2, 0x1009, noPicture));
    ASSERT_TRUE(kvtest::waitUntil([&] {
      return strip()->count() == 1 && !strip()->isAwaitingThumbnail(0) && strip()->downloadsPending() == 0;
    }, 60s));
    ASSERT_TRUE(strip()->thumbnailBytesAt(0).isEmpty());
    ASSERT_TRUE(strip()->isFailed(0));
    if (generation == 2) {
      ASSERT_TRUE(sim->pushPtp(2, 0x100A, s.thumbnail));
    } else {
      devsim::Bytes t{s.orientation};
      t.insert(t.end(), s.thumbnail.begin(), s.thumbnail.end());
      ASSERT_TRUE(sim->send(devsim::makeControlReply(2, 242, 0x2001, t)));
    }
    ASSERT_TRUE(kvtest::waitUntil([&] {
      for (int row = 0; row < strip()->count(); ++row)
        if (!strip()->thumbnailBytesAt(row).isEmpty() && !strip()->isPreparing(row)) return true;
      return false;
    }, 60s));
    EXPECT_EQ(strip()->count(), 1);
    EXPECT_FALSE(strip()->isFailed(0));
    // Its picture decodes, as a paint asks for it.
    ThumbnailViewCell cell;
    strip()->cellForRow(0, cell);
    EXPECT_TRUE(kvtest::waitUntil([&] { return strip()->isDecoded(0); }));
    endSession();
    cacheClear();
    SessionList::waitForFileWrites();
    QFile::remove(SessionList::sessionFilePath());
    if (HasFatalFailure()) return;
  }
}

// The device pushes a photo again after a reconnect, its record leaving out the capture
// date or the size that the other push told. The cache holds one entry for it; the
// session that pushes it again shows the earlier entry beside its own, and the next "Load
// Session" brings it back once, at its later place, with what is known of it, opening its
// own bytes. A photo of the same name taken at another moment is another photo: it comes
// back too, and opens its own.
TEST_F(SessionLoad, APhotoPushedAgainWithLessKnownOfItComesBackOnce) {
  constexpr uint64_t kSeedPhoto = 23, kSeedOther = 24;
  constexpr int64_t kCapturePhoto = 1765100000, kCaptureOther = 1765100600;
  using Told = void (*)(PtpObjectInfoStruct&);
  const Told all = [](PtpObjectInfoStruct&) {};
  const Told noDate = [](PtpObjectInfoStruct& r) { r.captureDate = 0; };
  const Told noSize = [](PtpObjectInfoStruct& r) { r.objectCompressedSize = 0; };
  struct Case {
    const char* what;
    Told first, again;
  } cases[] = {{"the capture date left out when pushed again", all, noDate},
               {"the size left out when pushed again", all, noSize},
               {"the capture date left out when first pushed", noDate, all},
               {"the size left out when first pushed", noSize, all}};
  const devsim::DemoShot photo = devsim::makeDemoShot(kSeedPhoto, 1, kCapturePhoto);
  devsim::DemoShot other = devsim::makeDemoShot(kSeedOther, 2, kCaptureOther);
  other.fileName = photo.fileName;  // the same name, another moment and handle
  ASSERT_NE(other.handle, photo.handle);
  // Told apart by its size when the photo's date is left out, by its date when its size is.
  ASSERT_NE(other.file.size(), photo.file.size());
  auto told = [](const devsim::DemoShot& s, Told leaveOut) {
    PtpObjectInfoStruct r = s.record();
    leaveOut(r);
    return r;
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolders();
    if (HasFatalFailure()) return;
    // The first session: the photo, then the other one of its name.
    connect(2);
    pushShot(photo, told(photo, c.first), true);
    pushShot(other);
    ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == 2 && showing(other); }, 60s));
    ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->downloadsPending() == 0; }));
    endSession();

    // The device is reconnected to and pushes the photo again: one cache entry, shown here
    // beside the earlier session's two.
    answerLoadSessionWhen();
    connect(2);
    ASSERT_TRUE(kvtest::waitUntil([&] { return answered && window->sessionList()->isIdle(); }, 60s));
    pushShot(photo, told(photo, c.again), true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == 3 && strip()->downloadsPending() == 0; }, 60s))
        << strip()->count() << " entries";
    // A record that knows less is kept apart until its photo's bytes, once saved, prove it
    // the earlier one: its file read off the link comes after its row, and its save after
    // that, so the count is taken once the save is done (or has not come in a minute).
    auto cacheEntries = [] {
      size_t n = 0;
      for (auto r = cacheFirst(); r; r = cacheNext()) ++n;
      return n;
    };
    kvtest::waitUntil([&] { return cacheSavesPending() == 0 && cacheEntries() == 2; }, 60s);
    const size_t entries = cacheEntries();
    EXPECT_EQ(entries, 2u) << "the cache holds the photo pushed again apart";
    endSession();

    // The next "Load Session": the other photo, then this one at its later place, once.
    answerLoadSessionWhen();
    connect(2);
    sim->addObject(photo.handle, photo.file);
    sim->addObject(other.handle, other.file);
    ASSERT_TRUE(kvtest::waitUntil([&] {
      if (!answered || !window->sessionList()->isIdle()) return false;
      for (int row = 0; row < strip()->count(); ++row)
        if (strip()->isPreparing(row)) return false;
      return true;
    }, 60s));
    std::vector<std::string> rows;
    for (int row = 0; row < strip()->count(); ++row) {
      const auto info = strip()->objectInfoAt(row)->origObjectInfo();
      rows.push_back(objectInfoFileName(*info) + "@" + std::to_string(info->captureDate) + "/" +
                     std::to_string(info->objectCompressedSize));
    }
    const std::vector<std::string> expected = {
        other.fileName + "@" + std::to_string(other.captureTime) + "/" + std::to_string(other.file.size()),
        photo.fileName + "@" + std::to_string(photo.captureTime) + "/" + std::to_string(photo.file.size())};
    EXPECT_EQ(rows, expected);
    if (rows == expected) {
      EXPECT_EQ(clickedBytes(1), bytesOf(photo.file));
      EXPECT_EQ(clickedBytes(0), bytesOf(other.file));
    }
    endSession();
    if (HasFatalFailure()) return;
  }
}

}  // namespace
