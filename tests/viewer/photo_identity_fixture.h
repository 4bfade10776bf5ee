#pragma once
// The main window against the simulator as the photo identity tests drive it: a save
// folder and an empty cache of their own, alerts read and answered, "Load Session" taken
// when offered, shots pushed as the device pushes them, and clicks on the strip's rows.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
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
#include "support/held_folder.h"
#include "tools/devsim/demo.h"
#include "tools/devsim/demo_images.h"
#include "tools/devsim/frames.h"
#include "viewer/liveview/live_view_image_view.h"
#include "viewer/still/still_image_view_controller.h"
#include "window_session_fixture.h"

namespace photo_identity {

using namespace std::chrono_literals;

constexpr uint64_t kSeedBefore = 31, kSeedAfter = 32;
constexpr int64_t kCaptureBefore = 1766000000, kCaptureAfter = 1766400000;
const QString kNoLongerThere = QStringLiteral("no longer on the device");

inline QByteArray bytesOf(const devsim::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// The files of a folder and its subfolders, by relative path, with their bytes.
inline std::map<QString, QByteArray> contentsOf(const QString& folder) {
  std::map<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) out[QDir(folder).relativeFilePath(path)] = file.readAll();
  }
  return out;
}

// The next JPEG of the seed's stream after `index` (advanced to it), taken at kCaptureBefore
// plus its index, or undated.
inline devsim::DemoShot nextJpeg(uint64_t seed, uint32_t& index, bool dated = true) {
  devsim::DemoShot s;
  do {
    ++index;
    s = devsim::makeDemoShot(seed, index, dated ? kCaptureBefore + index : 0);
  } while (s.isRaw());
  return s;
}

// The same shot with its EXIF capture times moved by `seconds`: as long, another moment.
inline devsim::DemoShot retimed(devsim::DemoShot s, int64_t seconds) {
  const std::string from = devsim::demoExifDate(s.captureTime), to = devsim::demoExifDate(s.captureTime + seconds);
  int replaced = 0;
  for (devsim::Bytes* bytes : {&s.file, &s.jpeg}) {
    for (auto at = std::search(bytes->begin(), bytes->end(), from.begin(), from.end()); at != bytes->end();
         at = std::search(at, bytes->end(), from.begin(), from.end())) {
      at = std::copy(to.begin(), to.end(), at);
      ++replaced;
    }
  }
  EXPECT_GT(replaced, 0) << "no EXIF date in the shot";
  s.captureTime += seconds;
  return s;
}

class PhotoIdentity : public WindowSessionTest {
 protected:
  void SetUp() override {
    // A save folder of its own: the save folders are compared whole.
    prepareHome(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An empty cache: tests before may have cached the very same photos.
    QDir(Utilities::cacheFolderPath()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(Utilities::cacheFolderPath()));
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
    cacheSetDownloadDir(download.constData());
    timing().sessionEndWait = 120s;
    answer.setInterval(2);
    QObject::connect(&answer, &QTimer::timeout, [this] { answerAlerts(); });
    answer.start();
  }
  void TearDown() override {
    whileAsked = nullptr;
    ShareComms::instance().setMessageTap(nullptr);
    answer.stop();
    WindowSessionTest::TearDown();
    SessionList::waitForFileWrites();
    QFile::remove(SessionList::sessionFilePath());
    cacheClear();
  }

  // "Load Session" is answered as soon as it is asked; every other alert is read and closed.
  void answerAlerts() {
    for (QWidget* alert : kvtest::visibleAlerts()) {
      QStringList texts;
      for (QLabel* label : alert->findChildren<QLabel*>()) texts << label->text();
      const QString text = texts.join(' ');
      if (text.contains(QStringLiteral("load the previous session"))) {
        // The question runs its own loop: what happens while it is up runs here, inside it.
        if (auto before = std::exchange(whileAsked, nullptr)) before();
        if (kvtest::clickButton(alert, QStringLiteral("Load Session"))) ++questions;
        continue;
      }
      alerts << text;
      kvtest::clickButton(alert, QStringLiteral("OK"));
    }
  }

  MainThumbnailController* strip() { return window->thumbnailController(); }
  StillImageViewController* pane() { return window->stillImageViewController(); }

  void endSession() {
    if (window) window->close();
    EXPECT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }));
    ShareComms::instance().stop();
    linkDisconnect();
    if (sim) sim->stop();
  }

  // The device pushes a shot: its record, its thumbnail, and (when whole) the file. The
  // card holds the file for a download by handle, and a raw's preview for a cut.
  void pushShot(const devsim::DemoShot& s, bool whole) {
    keepOnCard(s);
    const int generation = sim->generation();
    ASSERT_TRUE(sim->sendFrame(15, devsim::makeRelayBody(176, devsim::Demo::relayedRecord(s.record(), generation))));
    if (generation == 1) {
      // A generation-1 device sends the thumbnail as its reply by name: orientation first.
      devsim::Bytes payload{s.orientation};
      payload.insert(payload.end(), s.thumbnail.begin(), s.thumbnail.end());
      ASSERT_TRUE(sim->send(devsim::makeControlReply(2, 242, 0x2001, payload)));
    } else {
      ASSERT_TRUE(sim->pushPtp(2, 0x100A, s.thumbnail));
    }
    if (whole) {
      ASSERT_TRUE(sim->pushPtp(2, 0x1009, s.file));
    }
  }
  void keepOnCard(const devsim::DemoShot& s) {
    sim->addObject(s.handle, s.file);
    sim->setObjectInfo(s.handle, devsim::objectInfoDataset(s.record()));  // as GetObjectInfo answers it
    sim->setThumb(s.handle, s.thumbnail);                                  // and GetThumb
    if (s.isRaw()) sim->addExtractedJpeg(s.handle, s.jpeg);
  }

  // The strip's row for a shot (an earlier session's entry or this one's), or -1.
  int rowOf(const devsim::DemoShot& s, bool earlier) {
    for (int row = 0; row < strip()->count(); ++row) {
      const auto info = strip()->objectInfoAt(row);
      if (strip()->isEarlier(row) == earlier && info->fileName().toStdString() == s.fileName &&
          info->origObjectInfo()->captureDate == uint64_t(s.captureTime))
        return row;
    }
    return -1;
  }

  bool idle() {
    if (!window || !window->sessionList()->isIdle() || strip()->downloadsPending() != 0) return false;
    for (int row = 0; row < strip()->count(); ++row)
      if (strip()->isPreparing(row)) return false;
    return true;
  }

  // Every shot has a row (earlier or this session's), and the window is idle.
  bool rowsAndIdle(const std::vector<devsim::DemoShot>& shots, bool earlier) {
    for (const devsim::DemoShot& s : shots)
      if (rowOf(s, earlier) < 0) return false;
    return idle();
  }

  // The photo's cache files untouched for more than three days: the next prune lets its
  // record go.
  void ageCacheFiles(const QString& name) {
    QDir folder(Utilities::cacheFolderPath());
    for (const QString& file : folder.entryList({name + ".*"}, QDir::Files)) {
      QFile f(folder.filePath(file));
      ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << file.toStdString();
      ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-4), QFileDevice::FileModificationTime));
    }
  }

  // Cleared for the next case of a table: the session list, the cache folder, the save folder
  // and any other folder given; then the cache loaded on them.
  void clearForNextCase(const QStringList& others = {}) {
    SessionList::waitForFileWrites();
    QFile::remove(SessionList::sessionFilePath());
    cacheClear();
    for (const QString& folder : QStringList{Utilities::cacheFolderPath(), save} + others) {
      QDir(folder).removeRecursively();
      ASSERT_TRUE(QDir().mkpath(folder));
    }
    relaunch(false);
  }

  // The next launch: the cache folder's prune (when asked for), then the load, as start-up
  // runs them.
  void relaunch(bool prune) {
    SessionList::waitForFileWrites();
    cacheLoad(nullptr, nullptr);
    if (prune) Utilities::checkCacheSize();
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
    cacheSetDownloadDir(download.constData());
  }

  // The bytes a click on the row hands the pane (the window's own post on the GUI thread),
  // or empty when none came before `done` held.
  QByteArray click(int row, const std::function<bool()>& done) {
    QByteArray shown;
    QObject watcher;
    observeImageData(&watcher, [&](const ImageDataEvent& e) {
      if (Dispatch::isMainThread() && e.image) shown = e.image->getImageData();
    });
    const int alertsBefore = int(alerts.size());
    if (strip()->selectedIndex() == row) strip()->itemClicked(row);  // a click on the selected one deselects it
    strip()->itemClicked(row);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !shown.isEmpty() || int(alerts.size()) > alertsBefore || done(); }, 60s));
    NotificationCenter::defaultCenter().removeObserver(&watcher);
    return shown;
  }

  QTimer answer;
  int questions = 0;
  std::function<void()> whileAsked;  // run once while "Load Session" is asked, before the answer
  QStringList alerts;
};

}  // namespace photo_identity
