// layers: app devsim
// A burst onto a slow save folder, the link lost soon after, and the user connecting again
// at once: the application as the user runs it (its launch, the connect screen's Connect
// button, the camera window it opens, the alerts answered as a user would), against the
// simulator through the development device override.
//   1. Connect; the simulator pushes 200 thumbnails and 50 whole images of 1 MiB
//      (BURST_…), at full speed, onto a save folder whose every save takes 250 ms longer,
//      as a USB stick's or a network folder's does. The link closes 1 s after the last byte.
//   2. Connect is pressed again as soon as the connect screen takes it; the new window's
//      "Load Session" question is answered "Load Session"; the simulator pushes 20
//      thumbnails and 5 whole images (AGAIN_…) while the first session's queue still stores.
//   3. Once both sessions' objects are in the cache (or the bound passes), the window is
//      closed and the session file read.
// It prints, whatever is missed: per session the objects the cache stored against those
// "handles.dat" lists; the time from the simulator's second accept to the camera window;
// per window the time from its own session's last post while it was open to its strip's
// last entry and to the strip's paint of its newest entry's picture; the GUI thread's
// longest stall (a 1 ms timer's largest gap), over the run and around the reconnect; the
// peak resident set. Every wait is bounded.
// With --keep-open the link stays open after the first burst (whose last shot is a whole
// image) and there is no reconnect: from the simulator's last byte sent it times the
// strip's last entry, the paint of its newest entry's picture and the last photo's file in
// the save folder, and gives the GUI thread's longest stall from the burst's start.
// --saved-before-ms N, the last saved file's time from an earlier build, prints the ratio.
//   bench_reconnect_slow_folder [--save-delay-ms N] [--thumbnails N] [--images N]
//                               [--keep-open [--saved-before-ms N]]
#include <malloc.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "bench/window_bench.h"
#include "bench/window_probe.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/dispatch.h"
#include "platform/property_list.h"
#include "platform/user_defaults.h"
#include "platform/window_registry.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "share/discovery.h"
#include "share/share_events.h"
#include "tests/support/slow_folder.h"
#include "tools/devsim/flood.h"
#include "tools/devsim/simulator.h"
#include "ui/widgets/flat_button/sy_flat_button.h"
#include "viewer/session/session_list.h"
#include "viewer/strip/main_thumbnail_controller.h"

namespace {

using benchwin::Clock;
using benchwin::msBetween;
using benchwin::pump;

constexpr double kStallBudgetMs = 50;
constexpr double kEntryBudgetMs = 1000;
constexpr double kPaintBudgetMs = 2000;
constexpr double kWindowBudgetMs = 1500;
const QString kCameraWindow = QStringLiteral("ShareCameraWindow");
const QString kConnectWindow = QStringLiteral("ConnectWindow");

struct Session {
  const char* prefix;
  uint32_t firstHandle;
  int thumbnails, images;
};
const Session kFirst{"BURST_", 0x00100001, 200, 50};
Session kSecond{"AGAIN_", 0x00300001, 20, 5};

QWidget* visibleWindow(const QString& name) {
  for (const WindowRegistry::Entry& e : WindowRegistry::orderedWindows())
    if (e.window->objectName() == name && e.window->isVisible()) return e.window;
  return nullptr;
}

bool alertUp() {
  for (const WindowRegistry::Entry& e : WindowRegistry::orderedWindows())
    if (e.kind == WindowRegistry::Kind::Alert && e.window->isVisible()) return true;
  return false;
}

// One camera window's strip, as it fills and paints.
struct Strip {
  QPointer<QWidget> window;
  QPointer<QListView> view;
  uint64_t session = 0;  // the share session whose window it is
  Clock::time_point shown{}, gone{};
  int entries = 0;
  Clock::time_point lastEntry{};
  // The newest entry's picture painted: the time of the first paint that showed it.
  bool newestPainted = false;
  Clock::time_point lastPainted{};
};

// Watches the GUI thread's events: the camera windows as they show, their strips' rows
// and paints, and answers the alerts as a user would.
class Watcher : public QObject {
 public:
  std::vector<Strip> strips;
  std::vector<std::pair<Clock::time_point, QString>> alerts;

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWidgetType() && o->objectName() == kCameraWindow) {
      auto* w = static_cast<QWidget*>(o);
      if (w->isWindow() && (strips.empty() || strips.back().window != w)) attach(w);
    }
    if (e->type() == QEvent::Hide && o->isWidgetType() && o->objectName() == kCameraWindow) {
      for (Strip& s : strips)
        if (s.window == o && s.gone == Clock::time_point{}) s.gone = Clock::now();
    }
    if (e->type() == QEvent::Paint && !strips.empty()) {
      Strip& s = strips.back();
      if (s.view && o == s.view->viewport()) notePaint(s);
    }
    return false;
  }

  // The session question is answered "Load Session" (both sessions stay listed); any other
  // alert is a finding, printed, and answered with its default (OK) button.
  void answerAlerts() {
    for (const WindowRegistry::Entry& e : WindowRegistry::orderedWindows()) {
      if (e.kind != WindowRegistry::Kind::Alert || !e.window->isVisible()) continue;
      QString text;
      for (QLabel* l : e.window->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) text += (text.isEmpty() ? "" : " | ") + l->text();
      SYFlatButton *load = nullptr, *ok = nullptr, *any = nullptr;
      for (SYFlatButton* b : e.window->findChildren<SYFlatButton*>()) {
        if (!b->isVisible()) continue;
        if (b->title() == QStringLiteral("Load Session")) load = b;
        if (b->title() == QStringLiteral("OK")) ok = b;
        if (!any) any = b;
      }
      SYFlatButton* press = load ? load : ok ? ok : any;
      alerts.push_back({Clock::now(), text + " -> " + (press ? press->title() : QStringLiteral("(no button)"))});
      if (!press) continue;
      press->mouseDown();
      press->mouseUp();
    }
  }

 private:
  void attach(QWidget* w) {
    Strip s;
    s.window = w;
    s.shown = Clock::now();
    s.session = currentShareSession();
    s.view = w->findChild<QListView*>(QStringLiteral("oCollectionView"));
    strips.push_back(s);
    const size_t index = strips.size() - 1;
    if (!s.view) return;
    s.view->viewport()->installEventFilter(this);
    QObject::connect(s.view->model(), &QAbstractItemModel::rowsInserted, this, [this, index](const QModelIndex&, int first, int last) {
      Strip& st = strips[index];
      st.entries += last - first + 1;
      st.lastEntry = Clock::now();
      st.newestPainted = false;
    });
  }

  void notePaint(Strip& s) {
    auto* model = qobject_cast<MainThumbnailController*>(s.view->model());
    if (!model || model->count() == 0 || s.newestPainted) return;
    const int row = model->count() - 1;
    if (!model->isDecoded(row)) return;
    if (!s.view->visualRect(model->index(row)).intersects(s.view->viewport()->rect())) return;
    s.newestPainted = true;
    s.lastPainted = Clock::now();
  }
};

// The share layer's posts of shots, on its own threads, by session.
class Posts {
 public:
  explicit Posts(QObject* owner) {
    observeShareThumbnailDownloaded(owner, [this](const ShareThumbnailDownloadedEvent& e) { note(e.image, e.session); });
    observeImageData(owner, [this](const ImageDataEvent& e) { note(e.image, e.session); });
  }
  // Posts so far of the session with this prefix, and the time of the last post of any.
  int count(const char* prefix) {
    std::lock_guard lock(mutex_);
    return counts_[prefix];
  }
  Clock::time_point lastPost() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  // The last post of that session's queue by t: what its window's strip shows (an ended
  // session's queue, still storing, posts to the record only).
  Clock::time_point lastPostBefore(Clock::time_point t, uint64_t session) {
    std::lock_guard lock(mutex_);
    Clock::time_point best{};
    for (auto [p, s] : times_)
      if (p <= t && s == session) best = p;
    return best;
  }

 private:
  void note(const std::shared_ptr<PtpImageData>& image, uint64_t session) {
    if (Dispatch::isMainThread() || !image || !image->getObjectInfo()) return;
    const std::string name = image->getObjectInfo()->origObjectInfo()->fileName;
    std::lock_guard lock(mutex_);
    last_ = Clock::now();
    times_.push_back({last_, session});
    for (const char* prefix : {kFirst.prefix, kSecond.prefix})
      if (name.rfind(prefix, 0) == 0) ++counts_[prefix];
  }
  std::mutex mutex_;
  std::map<std::string, int> counts_;
  std::vector<std::pair<Clock::time_point, uint64_t>> times_;
  Clock::time_point last_{};
};

// The times the simulator accepted a connection, watched from a thread of its own.
class Accepts {
 public:
  explicit Accepts(devsim::Simulator& sim)
      : thread_([this, &sim] {
          int seen = sim.connectionCount();
          while (!stop_) {
            const int now = sim.connectionCount();
            if (now != seen) {
              std::lock_guard lock(mutex_);
              for (; seen < now; ++seen) times_.push_back(Clock::now());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~Accepts() {
    stop_ = true;
    thread_.join();
  }
  std::vector<Clock::time_point> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Clock::time_point> times_;
  std::thread thread_;
};

// The objects stored for a session: records in the cache folder, photos in the save folder.
int filesWithPrefix(const QString& folder, const char* prefix, const QString& suffix) {
  int n = 0;
  for (const QString& f : QDir(folder).entryList(QDir::Files))
    if (f.startsWith(QLatin1String(prefix)) && f.endsWith(suffix) && !f.contains(".JPG.")) ++n;
  return n;
}
int recordsStored(const char* prefix) {
  int n = 0;
  for (const QString& f : QDir(Utilities::cacheFolderPath()).entryList(QDir::Files))
    if (f.startsWith(QLatin1String(prefix)) && f.endsWith(QStringLiteral(".JPG.obj"))) ++n;
  return n;
}

// What "handles.dat" lists of a session, wherever in the file it stands: its handles and
// names, distinct and in all (an object listed twice counts twice there).
struct Listed {
  int distinct = 0, all = 0;
};
void collect(const QVariant& v, std::vector<QVariant>& out) {
  if (v.typeId() == QMetaType::QVariantList) {
    for (const QVariant& e : v.toList()) collect(e, out);
  } else if (v.typeId() == QMetaType::QVariantMap) {
    // An element that names a photo whole: its handle, else its name.
    const QVariantMap photo = v.toMap();
    out.push_back(photo.contains(QStringLiteral("handle")) ? photo.value(QStringLiteral("handle"))
                                                            : photo.value(QStringLiteral("name")));
  } else {
    out.push_back(v);
  }
}
Listed listed(const std::vector<QVariant>& elements, const Session& s) {
  Listed l;
  std::set<qlonglong> seen;
  const int total = s.thumbnails + s.images;
  for (const QVariant& v : elements) {
    qlonglong i = -1;
    if (v.typeId() == QMetaType::QString) {
      const QString name = v.toString();
      if (name.startsWith(QLatin1String(s.prefix))) i = name.mid(int(std::strlen(s.prefix)), 5).toLongLong();
    } else if (v.canConvert<qlonglong>()) {
      const qlonglong h = v.toLongLong() - qlonglong(s.firstHandle);
      if (h >= 0 && h < total) i = h;
    }
    if (i < 0) continue;
    ++l.all;
    seen.insert(i);
  }
  l.distinct = int(seen.size());
  return l;
}

void pressConnect(AppDelegate& d) {
  SYFlatButton* b = d.connectWindowController()->viewController()->oConnectButton;
  if (!b) return;
  b->mouseDown();
  b->mouseUp();
}

void within(const char* what, double ms, double budget) {
  std::printf("%s %.0f ms (target %.0f ms: %s)\n", what, ms, budget, ms <= budget ? "met" : "missed");
}


// The keep-open mode, after the burst: everything up to its last photo saved, timed from
// the simulator's last byte sent. Returns the targets missed.
int keepOpenFigures(Watcher& watcher, Posts& posts, const QString& save, benchwin::StallProbe& fromBurst,
                    std::vector<std::pair<double, Clock::time_point>>& gaps, Clock::time_point lastByte,
                    double savedBeforeMs) {
  const int objects = kFirst.thumbnails + kFirst.images;
  if (watcher.strips.empty()) {
    std::printf("keep-open: no camera window, nothing measured\n");
    return 1;
  }
  // The save folder is listed on a thread of its own every 2 ms: the moment its last photo's
  // file shows under its own name (a save renames its temporary into place).
  std::atomic<bool> stopLooking{false}, allSaved{false};
  Clock::time_point lastSaved{};
  std::thread looker([&] {
    while (!stopLooking) {
      if (filesWithPrefix(save, kFirst.prefix, ".JPG") >= kFirst.images) {
        lastSaved = Clock::now();
        allSaved = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const size_t index = watcher.strips.size() - 1;
  // The strip's entries 1, 2, 5 and 10 s after the last byte.
  const std::vector<double> marks{1, 2, 5, 10};
  std::vector<int> entriesAt(marks.size(), -1);
  auto sample = [&] {
    const double s = msBetween(lastByte, Clock::now()) / 1000;
    for (size_t i = 0; i < marks.size(); ++i)
      if (entriesAt[i] < 0 && s >= marks[i]) entriesAt[i] = watcher.strips[index].entries;
  };
  const bool done = pump([&] {
    sample();
    const Strip& s = watcher.strips[index];
    return allSaved.load() && s.entries >= objects && s.newestPainted;
  }, 120);
  pump([&] {
    sample();
    return false;
  }, 2.0);  // late entries or paints, and stalls after the last save
  stopLooking = true;
  looker.join();
  fromBurst.stop();

  const Strip& s = watcher.strips[index];
  std::printf("keep-open: the link stays open; the burst's last shot is a whole image; times from the simulator's "
              "last byte sent%s\n",
              done ? "" : " (bound of 120 s passed)");
  std::printf("  strip %d of %d entries; entries 1 s / 2 s / 5 s / 10 s after the last byte:", s.entries, objects);
  for (int n : entriesAt)
    if (n < 0) std::printf(" -");
    else std::printf(" %d", n);
  std::printf("\n");
  int missed = 0;
  if (s.entries > 0) {
    const double ms = msBetween(lastByte, s.lastEntry);
    within("  last byte to the strip's last entry:", ms, kEntryBudgetMs);
    missed += ms > kEntryBudgetMs || s.entries < objects;
  } else {
    std::printf("  last byte to the strip's last entry: not measured (no entry)\n");
    ++missed;
  }
  if (s.newestPainted) {
    const double ms = msBetween(lastByte, s.lastPainted);
    within("  last byte to the newest entry's picture painted:", ms, kPaintBudgetMs);
    missed += ms > kPaintBudgetMs;
  } else {
    std::printf("  the newest entry's picture was never painted\n");
    ++missed;
  }
  if (posts.lastPost() != Clock::time_point{})
    std::printf("  last byte to the share layer's last post: %.0f ms\n", msBetween(lastByte, posts.lastPost()));
  if (allSaved) {
    const double ms = msBetween(lastByte, lastSaved);
    std::printf("  last byte to the last photo saved (%d of %d): %.0f ms", filesWithPrefix(save, kFirst.prefix, ".JPG"),
                kFirst.images, ms);
    if (savedBeforeMs > 0)
      std::printf(" / %.0f ms before = %.3f (target at most 1.10: %s)", savedBeforeMs, ms / savedBeforeMs,
                  ms <= savedBeforeMs * 1.1 ? "met" : "missed");
    std::printf("\n");
  } else {
    std::printf("  last photo saved: not within the bound (%d of %d saved)\n",
                filesWithPrefix(save, kFirst.prefix, ".JPG"), kFirst.images);
    ++missed;
  }
  std::printf("  records stored %d of %d\n", recordsStored(kFirst.prefix), objects);
  std::printf("GUI thread: longest stall %.1f ms from the burst's start (target %.0f ms: %s; gaps over 16 ms: %d, "
              "over 50 ms: %d)\n",
              fromBurst.maxGapMs(), kStallBudgetMs, fromBurst.maxGapMs() <= kStallBudgetMs ? "met" : "missed",
              fromBurst.over16(), fromBurst.over50());
  missed += fromBurst.maxGapMs() > kStallBudgetMs;
  std::sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < gaps.size() && i < 5; ++i)
    std::printf("  gap %.1f ms ending %+.0f ms from the last byte\n", gaps[i].first, msBetween(lastByte, gaps[i].second));
  return missed;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int saveDelayMs = 250;
  bool keepOpen = false;
  double savedBeforeMs = 0;
  for (int i = 1; i < argc; ++i) keepOpen |= !std::strcmp(argv[i], "--keep-open");
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--save-delay-ms")) saveDelayMs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--saved-before-ms")) savedBeforeMs = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--thumbnails")) kSecond.thumbnails = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--images")) kSecond.images = std::atoi(argv[++i]);
  }
  char folderTemplate[] = "/tmp/kv-reconnect-slow-XXXXXX";
  const std::string root = ::mkdtemp(folderTemplate);
  benchwin::isolateHome(QString::fromStdString(root + "/home"));
  QApplication app(argc, argv);
  timing().receiveTimeout = std::chrono::seconds(60);
  const QString save = QString::fromStdString(root + "/home/Saved");
  QDir().mkpath(save);
  UserDefaults::standardUserDefaults().setObject(save, kDefaultsSaveFolderPath);
  Utilities::setFolderChooser([save] { return save; });

  devsim::Bytes image, thumbnail;
  benchwin::makeShots(image, thumbnail);
  devsim::Simulator sim{devsim::Simulator::Options{.generation = 2}};
  if (!sim.start()) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  const std::string device = "127.0.0.1:" + std::to_string(sim.port()) + ":2";
  setenv(kDeviceOverrideVariable, device.c_str(), 1);
  std::printf("save folder slowed %d ms per save; whole image %zu bytes, thumbnail %zu bytes\n", saveDelayMs,
              image.size(), thumbnail.size());

  int missed = 0;
  {
    kvtest::SlowFolder slow(save.toStdString(), std::chrono::milliseconds(saveDelayMs));
    Watcher watcher;
    app.installEventFilter(&watcher);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &watcher, [&watcher] { watcher.answerAlerts(); });
    answer.start(20);
    QObject owner;
    Posts posts(&owner);
    Accepts accepts(sim);

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    if (!pump([] { return visibleWindow(kConnectWindow) != nullptr; }, 30) ||
        !Utilities::waitForCacheLoad(std::chrono::seconds(30))) {
      std::fprintf(stderr, "no connect screen or no cache\n");
      return 1;
    }
    malloc_trim(0);
    benchwin::resetPeakRss();
    benchwin::StallProbe whole, reconnect, fromBurst;
    std::vector<std::pair<double, Clock::time_point>> gaps;  // the longest, with when they ended
    whole.onGap = [&gaps](double gap) {
      if (gap <= kStallBudgetMs / 2) return;
      gaps.push_back({gap, Clock::now()});
    };
    whole.start();
    std::vector<std::pair<double, Clock::time_point>> burstGaps;  // keep-open: those from the burst's start
    fromBurst.onGap = [&burstGaps](double gap) {
      if (gap > kStallBudgetMs / 2) burstGaps.push_back({gap, Clock::now()});
    };

    // 1. The first session and its burst; the link closes 1 s after the last byte.
    pressConnect(delegate);
    if (!pump([&] { return watcher.strips.size() == 1; }, 30)) std::printf("first window: did not open within 30 s\n");
    pump([] { return false; }, 1.0);  // the user shoots once the window is up
    auto plan = [&](const Session& s) {
      devsim::FloodPlan p;
      p.thumbnails = s.thumbnails;
      p.images = s.images;
      p.thumbnail = thumbnail;
      p.image = image;
      p.prefix = s.prefix;
      p.firstHandle = s.firstHandle;
      return p;
    };
    Clock::time_point lastByte{};
    {
      devsim::Flood burst(sim, plan(kFirst));
      if (keepOpen) fromBurst.start();
      burst.start();
      if (!pump([&] { return burst.finished(); }, 120)) std::printf("first burst: not sent within 120 s\n");
      std::printf("first burst: %d messages sent in %.1f s\n", burst.sent(),
                  msBetween(burst.startedAt(), burst.finishedAt()) / 1000);
      lastByte = burst.finishedAt();
    }
    if (keepOpen) {
      missed += keepOpenFigures(watcher, posts, save, fromBurst, burstGaps, lastByte, savedBeforeMs);
      std::printf("peak RSS %.1f MB\n", benchwin::statusKb("VmHWM:") / 1024.0);
      for (const auto& [t, text] : watcher.alerts)
        std::printf("alert at %+.0f ms from the last byte: %s\n", msBetween(lastByte, t), qPrintable(text));
      whole.stop();
      if (QWidget* w = visibleWindow(kCameraWindow)) w->close();
      pump([] { return !visibleWindow(kCameraWindow) && !alertUp(); }, 30);
    } else {
      pump([] { return false; }, 1.0);
      sim.closeClient();
      const auto closed = Clock::now();
      reconnect.start();

      // 2. Connect again as soon as the connect screen takes a press.
      auto lastPress = Clock::time_point{};
      Clock::time_point firstPress{};
      const bool accepted = pump([&] {
        if (accepts.times().size() >= 2) return true;
        const auto now = Clock::now();
        if (!visibleWindow(kCameraWindow) && visibleWindow(kConnectWindow) && !alertUp() &&
            msBetween(lastPress, now) > 250) {
          if (firstPress == Clock::time_point{}) firstPress = now;
          lastPress = now;
          pressConnect(delegate);
        }
        return false;
      }, 30);
      const auto acceptTimes = accepts.times();
      if (!accepted) std::printf("reconnect: no second accept within 30 s\n");
      const bool secondWindow =
          accepted && pump([&] { return watcher.strips.size() >= 2 && watcher.strips.back().window; }, 30);
      if (accepted && !secondWindow) std::printf("reconnect: no camera window within 30 s of the accept\n");
      pump([] { return false; }, 2.0);
      reconnect.stop();

      // The second session's shots while the first one's queue still stores.
      if (secondWindow) {
        devsim::Flood again(sim, plan(kSecond));
        again.start();
        if (!pump([&] { return again.finished(); }, 60)) std::printf("second burst: not sent within 60 s\n");
      }
      // 3. Until both sessions' objects are stored (bounded; the folders are listed on a
      // thread of their own, so the GUI thread's figures stay its own).
      const int expectFirst = kFirst.thumbnails + kFirst.images, expectSecond = kSecond.thumbnails + kSecond.images;
      std::atomic<bool> stored{false}, stopLooking{false};
      std::thread looker([&] {
        // Ends as soon as it sees everything: the GUI thread joins it, and must not wait.
        while (!stopLooking) {
          if (recordsStored(kFirst.prefix) >= expectFirst && filesWithPrefix(save, kFirst.prefix, ".JPG") >= kFirst.images &&
              (!secondWindow || (recordsStored(kSecond.prefix) >= expectSecond &&
                                 filesWithPrefix(save, kSecond.prefix, ".JPG") >= kSecond.images))) {
            stored = true;
            break;
          }
          for (int i = 0; i < 100 && !stopLooking; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      const bool drained = pump([&] { return stored.load(); }, 120);
      stopLooking = true;
      looker.join();
      const double drainS = msBetween(closed, Clock::now()) / 1000;
      if (!drained) std::printf("the queues did not store everything within 120 s\n");
      pump([] { return false; }, 2.0);  // the last posts reach the strip and the list
      const auto measuredAt = Clock::now();
      whole.stop();
      const long peakKb = benchwin::statusKb("VmHWM:");

      if (QWidget* w = visibleWindow(kCameraWindow)) w->close();
      pump([] { return !visibleWindow(kCameraWindow) && !alertUp(); }, 30);
      SessionList::waitForFileWrites();
      std::vector<QVariant> elements;
      collect(propertyListFromFile(SessionList::sessionFilePath()), elements);

      // Report.
      std::printf("stored and listed, once both queues were done (%.1f s after the link closed%s):\n", drainS,
                  drained ? "" : ", bound passed");
      for (const Session* s : {static_cast<const Session*>(&kFirst), static_cast<const Session*>(&kSecond)}) {
        const Listed l = listed(elements, *s);
        const int stored = recordsStored(s->prefix);
        std::printf("  %s session: %d objects sent, %d records stored, %d photos saved, %d posted; handles.dat lists "
                    "%d of them (%d entries)%s\n",
                    s == &kFirst ? "first" : "second", s->thumbnails + s->images, stored,
                    filesWithPrefix(save, s->prefix, ".JPG"), posts.count(s->prefix), l.distinct, l.all,
                    l.distinct >= stored && stored > 0 ? "" : "  <- target missed: every stored object listed");
        missed += l.distinct < stored;
      }
      if (acceptTimes.size() >= 2 && secondWindow) {
        std::printf("reconnect: first press %.0f ms after the link closed; second accept %.0f ms after it\n",
                    msBetween(closed, firstPress), msBetween(closed, acceptTimes[1]));
        const double ms = msBetween(acceptTimes[1], watcher.strips.back().shown);
        within("  second accept to camera window:", ms, kWindowBudgetMs);
        missed += ms > kWindowBudgetMs;
      } else {
        std::printf("reconnect: second accept to camera window: not measured\n");
        ++missed;
      }
      for (size_t i = 0; i < watcher.strips.size(); ++i) {
        const Strip& s = watcher.strips[i];
        const bool closedEarly = s.gone != Clock::time_point{} && s.gone < measuredAt;
        const auto end = closedEarly ? s.gone : measuredAt;
        const auto post = posts.lastPostBefore(end, s.session);
        std::printf("window %zu: open %.1f s, strip %d entries%s\n", i + 1, msBetween(s.shown, end) / 1000, s.entries,
                    closedEarly ? " (closed on the loss)" : "");
        if (post == Clock::time_point{} || s.entries == 0 || post < s.shown) {
          std::printf("  last post to last entry: not measured (no post while it was open)\n");
          continue;
        }
        const double entryMs = msBetween(post, s.lastEntry);
        within("  share layer's last post to the strip's last entry:", entryMs, kEntryBudgetMs);
        if (i + 1 == watcher.strips.size()) missed += entryMs > kEntryBudgetMs;
        if (s.newestPainted)
          std::printf("  share layer's last post to the newest entry's picture painted: %.0f ms\n",
                      msBetween(post, s.lastPainted));
        else
          std::printf("  the newest entry's picture was never painted\n");
      }
      std::printf("GUI thread: longest stall %.1f ms over the run (target %.0f ms: %s; gaps over 16 ms: %d, over 50 ms: "
                  "%d); %.1f ms from the loss until 2 s after the second window\n",
                  whole.maxGapMs(), kStallBudgetMs, whole.maxGapMs() <= kStallBudgetMs ? "met" : "missed",
                  whole.over16(), whole.over50(), reconnect.maxGapMs());
      missed += whole.maxGapMs() > kStallBudgetMs;
      std::sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      for (size_t i = 0; i < gaps.size() && i < 5; ++i)
        std::printf("  gap %.1f ms ending %+.0f ms from the loss\n", gaps[i].first, msBetween(closed, gaps[i].second));
      std::printf("peak RSS %.1f MB\n", peakKb / 1024.0);
      for (const auto& [t, text] : watcher.alerts)
        std::printf("alert at %+.0f ms from the loss: %s\n", msBetween(closed, t), qPrintable(text));
    }
    app.removeEventFilter(&watcher);
    delegate.applicationWillTerminate();
  }
  sim.stop();
  cacheLoad(nullptr, nullptr);
  std::filesystem::remove_all(root);
  std::printf("targets missed: %d\n", missed);
  return 0;
}
