// One photo, one identity, through the real window against the simulator: a device that
// restarts numbers its objects afresh and may repeat names (a reset file counter, a second
// body), and an ended session's queue may still store beside the next session. No entry
// ever shows, saves or replaces another photo's bytes, and every listed photo comes back.
#include "photo_identity_fixture.h"

namespace photo_identity_test {

using namespace photo_identity;

// Session 1 pushes ten shots, eight as thumbnails only; the device restarts and session 2
// reuses the same handles and names with other pictures, pushing the first five and
// holding the rest on its card. A click on an earlier thumbnail-only entry whose handle
// the new device answers is refused, and nothing is saved or cached: a JPEG of another
// size, one of the same name and size taken at another moment, and a raw's cut preview.
TEST_F(PhotoIdentity, AClickOnAnEarlierEntryNeverTakesTheRestartedDevicesPhotoForIt) {
  std::vector<devsim::DemoShot> earlier, later;
  for (int i = 0; i < 10; ++i) {
    earlier.push_back(devsim::makeDemoShot(kSeedBefore, uint32_t(i), kCaptureBefore + i));
    devsim::DemoShot again = devsim::makeDemoShot(kSeedAfter, uint32_t(i), kCaptureAfter + i);
    again.fileName = earlier.back().fileName;  // a reset file counter
    later.push_back(std::move(again));
  }
  later[6] = retimed(earlier[6], 600);  // the same name and size, another capture time
  ASSERT_EQ(later[6].file.size(), earlier[6].file.size());
  ASSERT_TRUE(earlier[9].isRaw());

  connect(2);
  for (int i = 0; i < 10; ++i) pushShot(earlier[size_t(i)], i == 7 || i == 8);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == 10 && idle(); }, 120s));
  endSession();

  connect(2);
  for (const devsim::DemoShot& s : later) keepOnCard(s);
  for (int i = 0; i < 5; ++i) pushShot(later[size_t(i)], false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == 1 && idle() && rowOf(later[4], false) >= 0; }, 120s));

  for (int i : {5, 6, 9}) {
    SCOPED_TRACE(earlier[size_t(i)].fileName);
    const int row = rowOf(earlier[size_t(i)], true);
    ASSERT_GE(row, 0) << "the earlier entry did not come back";
    const auto savedBefore = contentsOf(save), cachedBefore = contentsOf(Utilities::cacheFolderPath());
    const int alertsBefore = int(alerts.size());
    const QByteArray shown = click(row, [] { return false; });
    EXPECT_TRUE(shown.isEmpty()) << "the pane was given the restarted device's photo";
    ASSERT_EQ(int(alerts.size()), alertsBefore + 1);
    EXPECT_TRUE(alerts.back().contains(kNoLongerThere)) << alerts.back().toStdString();
    // In the alert's own words only: no protocol term a photographer cannot act on.
    EXPECT_FALSE(alerts.back().contains(QStringLiteral("handle"), Qt::CaseInsensitive)) << alerts.back().toStdString();
    ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }));
    EXPECT_EQ(contentsOf(save), savedBefore);
    EXPECT_EQ(contentsOf(Utilities::cacheFolderPath()), cachedBefore);
  }
  // The whole earlier shots open from what was kept, and this session's from the device.
  EXPECT_EQ(click(rowOf(earlier[8], true), [] { return false; }), bytesOf(earlier[8].file));
  EXPECT_EQ(click(rowOf(later[2], false), [] { return false; }), bytesOf(later[2].file));
  endSession();
}

// The same device, not restarted, and the viewer started again: an earlier entry with only
// its thumbnail opens its own photo from the device, a JPEG whole and a raw's preview.
TEST_F(PhotoIdentity, AnEarlierEntryOfADeviceThatDidNotRestartStillOpensItsOwnPhoto) {
  std::vector<devsim::DemoShot> shots;
  for (int i = 0; i < 5; ++i) shots.push_back(devsim::makeDemoShot(kSeedBefore, uint32_t(i), kCaptureBefore + i));
  ASSERT_TRUE(shots[4].isRaw());
  connect(2);
  for (const devsim::DemoShot& s : shots) pushShot(s, false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == 5 && idle(); }, 120s));
  endSession();
  // Started again: the cache as the next start loads it.
  SessionList::waitForFileWrites();
  const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
  ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);

  connect(2);
  for (const devsim::DemoShot& s : shots) keepOnCard(s);
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == 1 && idle() && strip()->count() == 5; }, 120s));
  EXPECT_EQ(click(rowOf(shots[1], true), [] { return false; }), bytesOf(shots[1].file));
  EXPECT_EQ(click(rowOf(shots[4], true), [] { return false; }), bytesOf(shots[4].jpeg));
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
  ASSERT_TRUE(cacheWaitForSaves(60s));  // a click's photo is saved on the save queue
  const auto saved = contentsOf(save);
  EXPECT_EQ(saved.at(QString::fromStdString(shots[1].fileName)), bytesOf(shots[1].file));
  EXPECT_EQ(saved.at(QString::fromStdString(shots[4].fileName) + ".ext.jpg"), bytesOf(shots[4].jpeg));
  endSession();
}

// The device restarts while the ended session's queue still stores (held here): the new
// session's shot arrives and shows, then the ended queue stores the earlier shot under the
// same handle and name. Each keeps its own record, thumbnail and saved file; the new
// entry still opens its own photo; the earlier one is listed in the earlier part.
TEST_F(PhotoIdentity, AnEndedSessionsLateStoreNeverTakesOverTheNewSessionsEntry) {
  const devsim::DemoShot before = devsim::makeDemoShot(kSeedBefore, 3, kCaptureBefore);
  devsim::DemoShot after = devsim::makeDemoShot(kSeedAfter, 3, kCaptureAfter);
  after.fileName = before.fileName;
  ASSERT_EQ(before.handle, after.handle);
  struct Hold {
    std::atomic<bool> released{false};
    std::atomic<int> taken{0};
  };
  auto hold = std::make_shared<Hold>();
  ShareComms::instance().setMessageTap([hold](const ByteBuffer&) {
    if (++hold->taken != 1) return;  // the ended session's first message waits
    for (int i = 0; i < 12000 && !hold->released; ++i) std::this_thread::sleep_for(10ms);
  });
  struct Release {
    std::shared_ptr<Hold> hold;
    ~Release() { hold->released = true; }
  } release{hold};

  // The device closes the link once the computer has read its thumbnail and its file.
  int read = 0;
  QObject reader;
  observeIncomingOobMessage(&reader, [&] { ++read; });
  connect(2);
  pushShot(before, true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return hold->taken.load() >= 1 && read == 2; }, 60s));
  NotificationCenter::defaultCenter().removeObserver(&reader);
  sim->closeClient();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }, 60s));
  ShareComms::instance().killConnection();

  connect(2);
  pushShot(after, true);
  const bool arrived = kvtest::waitUntil([&] { return idle() && rowOf(after, false) >= 0; }, 20s);
  ASSERT_TRUE(arrived) << "strip " << (window ? strip()->count() : -1) << " idle " << (window ? idle() : false)
                       << " list idle " << (window ? window->sessionList()->isIdle() : false) << " taken "
                       << hold->taken.load() << " alerts " << alerts.join('|').toStdString();
  hold->released = true;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    PtpObjectInfoStruct cached{};
    return cacheGetRecord(before.record(), &cached) == 1 && cached.captureDate == uint64_t(before.captureTime) &&
           contentsOf(save).size() == 2;
  }, 60s)) << [&] {
    std::string out;
    for (const auto& [k, v] : contentsOf(save)) out += k.toStdString() + " ";
    for (const auto& [k, v] : contentsOf(Utilities::cacheFolderPath())) out += k.toStdString() + " ";
    return out + " taken " + std::to_string(hold->taken.load());
  }();
  ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }));

  PtpObjectInfoStruct cached{};
  ASSERT_EQ(cacheGetRecord(after.record(), &cached), 1);
  EXPECT_EQ(cached.captureDate, uint64_t(after.captureTime));
  PtpObjectInfoStruct afterRecord = after.record();
  std::vector<uint8_t> thumb;
  ASSERT_EQ(cacheReadThumb(afterRecord, thumb), 1);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(thumb.data()), qsizetype(thumb.size())), bytesOf(after.thumbnail));
  EXPECT_EQ(click(rowOf(after, false), [] { return false; }), bytesOf(after.file));
  ASSERT_EQ(cacheGetRecord(before.record(), &cached), 1);
  EXPECT_EQ(cached.captureDate, uint64_t(before.captureTime));
  const auto saved = contentsOf(save);
  const QString name = QString::fromStdString(before.fileName);
  const QString stem = name.left(name.lastIndexOf('.')), ext = name.mid(name.lastIndexOf('.'));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved.at(name), bytesOf(after.file));
  EXPECT_EQ(saved.at(stem + "_2" + ext), bytesOf(before.file));
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
  endSession();
}

// The ended session's queue still holds messages when the next session's window shows its
// own: what it posts then (the end of a message's handling, a live frame) is not this
// window's. The new session's wait HUD stays up while its own message is taken in, and its
// shot on show stays on show and selected.
TEST_F(PhotoIdentity, AnEndedSessionsOtherPostsNeverDriveTheNewWindow) {
  const devsim::DemoShot shot = devsim::makeDemoShot(kSeedAfter, 1, kCaptureAfter);
  devsim::Bytes frame = devsim::makeDemoShot(kSeedBefore, 2, kCaptureBefore).thumbnail;
  // Both queues' first messages wait, each until released; the ended one's are told by
  // the worker thread that took the first message of all.
  struct Hold {
    std::mutex mutex;
    std::thread::id ended;
    std::atomic<bool> releaseEnded{false}, releaseNew{false};
    std::atomic<int> endedTaken{0}, newTaken{0};
  };
  auto hold = std::make_shared<Hold>();
  ShareComms::instance().setMessageTap([hold](const ByteBuffer&) {
    bool isEnded;
    {
      std::lock_guard lock(hold->mutex);
      if (hold->ended == std::thread::id()) hold->ended = std::this_thread::get_id();
      isEnded = hold->ended == std::this_thread::get_id();
    }
    std::atomic<bool>& release = isEnded ? hold->releaseEnded : hold->releaseNew;
    if ((isEnded ? hold->endedTaken : hold->newTaken)++ != 0) return;
    for (int i = 0; i < 12000 && !release; ++i) std::this_thread::sleep_for(10ms);
  });
  struct Release {
    std::shared_ptr<Hold> hold;
    ~Release() { hold->releaseEnded = hold->releaseNew = true; }
  } release{hold};
  int read = 0, handled = 0, liveFrames = 0;
  QObject counter;
  observeIncomingOobMessage(&counter, [&] { ++read; });
  observeMessageHandled(&counter, [&] { ++handled; });
  std::atomic<int> framesPosted{0};
  observeLiveViewImage(&counter, [&](const LiveViewImageEvent&) { ++framesPosted; });
  struct Unobserve {
    QObject* o;
    ~Unobserve() { NotificationCenter::defaultCenter().removeObserver(o); }
  } unobserve{&counter};
  (void)liveFrames;

  // The ended session: a live frame first (held), then a thumbnail of a shot.
  connect(2);
  ASSERT_TRUE(sim->send(devsim::makeControlReply(2, 136, 0x2001, frame)));
  ASSERT_TRUE(sim->pushPtp(2, 0x100A, frame));
  ASSERT_TRUE(kvtest::waitUntil([&] { return hold->endedTaken.load() >= 1 && read == 1; }, 60s));
  sim->closeClient();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }, 60s));

  // The new session: its shot whole, on show and selected; then a message it takes in.
  hold->releaseNew = true;
  connect(2);
  pushShot(shot, true);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return idle() && rowOf(shot, false) >= 0 && strip()->selectedIndex() == rowOf(shot, false) &&
           pane()->currentObjectInfo() && !pane()->shownImage().isNull();
  }, 120s));
  hold->releaseNew = false;
  hold->newTaken = 0;
  const int readBefore = read;
  ASSERT_TRUE(sim->pushPtp(2, 0x100A, shot.thumbnail));
  ASSERT_TRUE(kvtest::waitUntil([&] { return read == readBefore + 1 && hold->newTaken.load() == 1; }, 60s));
  auto hudOnShow = [&] {
    MBProgressHUD* hud = window->waitView();
    return hud && !hud->isHidden() && hud->showStarted().has_value();
  };
  ASSERT_TRUE(kvtest::waitUntil(hudOnShow, 60s));

  // The ended queue goes on: its live frame and the end of its two messages.
  const int handledBefore = handled;
  hold->releaseEnded = true;
  ASSERT_TRUE(kvtest::waitUntil([&] { return handled >= handledBefore + 2 && framesPosted.load() == 1; }, 60s));
  // Whatever the window queued for those posts has run by now.
  bool flushed = false;
  Dispatch::main([&] { flushed = true; });
  ASSERT_TRUE(kvtest::waitUntil([&] { return flushed; }));
  EXPECT_TRUE(hudOnShow()) << "the ended session took the new session's wait HUD down";
  EXPECT_EQ(strip()->selectedIndex(), rowOf(shot, false)) << "the ended session's live frame cleared the selection";
  EXPECT_TRUE(!pane()->liveViewImageView() || pane()->liveViewImageView()->isHidden() ||
              pane()->liveViewImageView()->image().isNull())
      << "the ended session's live frame was laid over the shot";
  EXPECT_EQ(pane()->currentObjectInfo()->origObjectInfo()->captureDate, uint64_t(shot.captureTime));

  // The new session's own message, handled, takes its HUD down.
  hold->releaseNew = true;
  EXPECT_TRUE(kvtest::waitUntil([&] { return !hudOnShow(); }, 60s));
  endSession();
}

// Two device sessions that reuse handles and names with other pictures, a save folder
// that holds the first session's first save until the second session has posted every
// shot, and a reconnect made at once, while the first session's queue still stores; then a
// third connection to the second device and "Load Session". Every entry of both sessions comes back and opens its own photo, from the
// cache, the save folder or the device; one the device no longer has says so. The save
// folder holds each whole photo once, the second of a name as "X_2.JPG", and no file holds
// another photo's bytes.
TEST_F(PhotoIdentity, TwoSessionsOfARestartedDeviceKeepEveryPhotoApartThroughAReconnectAndALoad) {
  constexpr int kShots = 6;
  std::vector<devsim::DemoShot> first, second;
  for (int i = 0; i < kShots; ++i) {
    first.push_back(devsim::makeDemoShot(kSeedBefore, uint32_t(i), kCaptureBefore + i));
    devsim::DemoShot again = devsim::makeDemoShot(kSeedAfter, uint32_t(i), kCaptureAfter + i);
    again.fileName = first.back().fileName;
    second.push_back(std::move(again));
  }
  auto whole = [](int i) { return i % 2 == 0; };
  std::atomic<int> posted{0};
  int read = 0;
  QObject counter;
  observeShareThumbnailDownloaded(&counter, [&](const ShareThumbnailDownloadedEvent&) {
    if (!Dispatch::isMainThread()) ++posted;
  });
  observeImageData(&counter, [&](const ImageDataEvent&) {
    if (!Dispatch::isMainThread()) ++posted;
  });
  observeIncomingOobMessage(&counter, [&] { ++read; });
  struct Unobserve {
    QObject* o;
    ~Unobserve() { NotificationCenter::defaultCenter().removeObserver(o); }
  } unobserve{&counter};
  const int messages = kShots + kShots / 2;  // a thumbnail each, and the whole ones' files

  // Held, not merely slow: however long the loss takes to close the window, the first
  // session's saves are still to do when the second session begins.
  kvtest::HeldFolder held(save.toStdString(), 120s);
  connect(2);
  for (int i = 0; i < kShots; ++i) pushShot(first[size_t(i)], whole(i));
  ASSERT_TRUE(kvtest::waitUntil([&] { return read == messages; }, 60s));
  sim->closeClient();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }, 60s));
  held.waitHeld();
  ASSERT_GT(cacheSavesPending(), 0u) << "the first session's saves were done before the reconnect";

  connect(2);  // the device restarted meanwhile
  for (int i = 0; i < kShots; ++i) pushShot(second[size_t(i)], whole(i));
  ASSERT_TRUE(kvtest::waitUntil([&] { return posted.load() == 2 * messages && idle(); }, 120s));
  EXPECT_TRUE(held.held()) << "the first session's save went on before the second session's posts";
  held.release();  // the ended session's saves land after the new session's photos
  endSession();

  connect(2);  // the second device again
  for (const devsim::DemoShot& s : second) keepOnCard(s);
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == 2 && idle() && strip()->count() == 2 * kShots; }, 120s))
      << strip()->count() << " entries";
  for (int i = 0; i < kShots; ++i) {
    for (const devsim::DemoShot* s : {&first[size_t(i)], &second[size_t(i)]}) {
      SCOPED_TRACE(s->fileName + (s == &first[size_t(i)] ? " (first)" : " (second)"));
      const int row = rowOf(*s, true);
      ASSERT_GE(row, 0);
      const int alertsBefore = int(alerts.size());
      const QByteArray shown = click(row, [] { return false; });
      if (s == &first[size_t(i)] && !whole(i)) {
        // Only its thumbnail was kept, and the device that had it restarted.
        EXPECT_TRUE(shown.isEmpty());
        ASSERT_EQ(int(alerts.size()), alertsBefore + 1);
        EXPECT_TRUE(alerts.back().contains(kNoLongerThere));
      } else {
        EXPECT_EQ(shown, bytesOf(s->file));
      }
    }
  }
  ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }));
  ASSERT_TRUE(cacheWaitForSaves(60s));  // the saves follow the posts, on the slow folder
  // Each whole photo once, in a file of its own name or that name with "_2"; nothing else.
  const auto saved = contentsOf(save);
  std::map<QByteArray, QString> where;
  for (const auto& [name, bytes] : saved) {
    EXPECT_FALSE(where.count(bytes)) << name.toStdString() << " repeats " << where[bytes].toStdString();
    where[bytes] = name;
  }
  size_t expected = 0;
  for (int i = 0; i < kShots; ++i) {
    const QString name = QString::fromStdString(first[size_t(i)].fileName);
    const QString second2 = name.left(name.lastIndexOf('.')) + "_2" + name.mid(name.lastIndexOf('.'));
    for (const devsim::DemoShot* s : {&first[size_t(i)], &second[size_t(i)]}) {
      if (s == &first[size_t(i)] && !whole(i)) continue;
      ++expected;
      const auto at = where.find(bytesOf(s->file));
      ASSERT_NE(at, where.end()) << s->fileName << " was not saved";
      EXPECT_TRUE(at->second == name || at->second == second2) << at->second.toStdString() << " for " << s->fileName;
    }
  }
  EXPECT_EQ(saved.size(), expected) << [&] {
    std::string names;
    for (const auto& [name, bytes] : saved) names += name.toStdString() + " ";
    return names;
  }();
  endSession();
}

}  // namespace photo_identity_test
