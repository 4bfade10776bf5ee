// layers: viewer devsim
// Whether the main window keeps pace with the device and stays usable under a burst and a
// flood. The real window, connected as the connect screen does (the development device
// override, then the connect step), while the simulator pushes:
//   burst: 200 thumbnails and 50 whole images of 1 MiB, interleaved, at full speed; the
//          link is closed one second after the last byte (with --burst-open it stays open
//          until the strip has every entry);
//   flood: 25 s of 200 unsolicited messages per second, 100 thumbnails and 20 whole images
//          among them (the rest are events the viewer decodes to nothing); the link stays
//          open until the strip has every entry.
// For each it prints the GUI thread's longest stall (the largest gap between the ticks of
// a 1 ms timer on the GUI thread), the time from the share layer's last post of a shot to
// the strip's last entry, the entries in the strip and the session list, and the peak
// resident set. The baseline is the same probe on the idle window in the same run: the
// stall is given against it as a ratio, and plainly against its budget (50 ms), as the
// delay is against its own (1 s).
// KV_BENCH_STALLS=<ms> also prints every event that the GUI thread spent longer than that
// on, with its receiver, while a scenario runs, and for every gap longer than that what
// the GUI thread spent it on (the events of the gap summed by receiver and event type). KV_BENCH_SHOT=<prefix> saves what the
// window shows (its backing store) half-way through each scenario's pushes as
// <prefix>-<scenario>.png.
//   bench_main_window_flood [--burst-only | --flood-only] [--flood-seconds N] [--burst-open]
#include <malloc.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/property_list.h"
#include "platform/user_defaults.h"
#include "bench/window_bench.h"
#include "bench/window_probe.h"
#include "platform/window_registry.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/connect_run.h"
#include "share/discovery.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "tools/devsim/flood.h"
#include "tools/devsim/simulator.h"
#include "ui/widgets/flat_button/sy_flat_button.h"
#include "viewer/camera/share_camera_window_controller.h"
#include "viewer/session/session_list.h"
#include "viewer/strip/main_thumbnail_controller.h"

namespace {

using benchwin::Clock;
using benchwin::makeShots;
using benchwin::msBetween;
using benchwin::resetPeakRss;
using benchwin::StallProbe;
using benchwin::statusKb;

constexpr double kStallBudgetMs = 50;
constexpr double kEntryBudgetMs = 1000;

// Times every event the GUI thread delivers; the ones longer than the threshold are kept
// with their receiver, so a stall can be put down to what caused it.
class ProbeApplication : public QApplication {
 public:
  using QApplication::QApplication;
  double thresholdMs = 0;
  bool recording = false;
  struct Slow {
    double ms;
    double atMs;
    int depth;
    QString what;
  };
  std::vector<Slow> slow;
  Clock::time_point origin = Clock::now();

  bool notify(QObject* receiver, QEvent* event) override {
    if (thresholdMs <= 0 || !recording || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    const int type = event->type();
    // Named before delivery: a deferred delete ends its receiver.
    const char* className = receiver->metaObject()->className();
    const QString objectName = receiver->objectName();
    ++depth_;
    const auto t0 = Clock::now();
    const bool r = QApplication::notify(receiver, event);
    const double ms = msBetween(t0, Clock::now());
    --depth_;
    if (depth_ <= 1 && (ms >= thresholdMs || depth_ == 0)) {
      const QString what =
          QStringLiteral("%1 \"%2\" event %3").arg(QString::fromLatin1(className), objectName).arg(type);
      if (ms >= thresholdMs) slow.push_back({ms, msBetween(origin, t0), depth_, what});
      if (depth_ == 0) {
        auto& [total, count] = sinceTick[what];
        total += ms;
        ++count;
      }
    }
    return r;
  }
  // Time in events delivered since the probe's last tick, by receiver and event type.
  std::map<QString, std::pair<double, int>> sinceTick;
  std::vector<QString> gapReports;

 private:
  int depth_ = 0;
};

using benchwin::answerAlerts;
using benchwin::isolateHome;
using benchwin::pump;

struct Result {
  double stallMs = 0;
  int over16 = 0, over50 = 0;
  int entries = 0, expected = 0;
  int sessionObjects = -1;
  int fileObjects = 0;  // in "handles.dat" once its writes are done
  double lastPostToLastEntryMs = -1;  // -1: the strip never had every entry
  double sendSeconds = 0;
  int sent = 0;
  long peakRssKb = 0;
  bool windowClosedByLoss = false;
};

struct Scenario {
  const char* name;
  devsim::FloodPlan plan;
  bool closeAfterBurst = false;
};

class Bench {
 public:
  Bench(ProbeApplication& app, const std::string& root) : app_(app), root_(root) {
    sim_.start();
    observer_ = std::make_unique<QObject>();
    // The share layer's posts of shots, on its own threads (the strip's posts of the
    // thumbnails it makes from whole images come on the GUI thread and are not counted).
    for (const char* name : {ShareThumbnailDownloadedEvent::kName, ImageDataEvent::kName})
      observers_.push_back(NotificationCenter::defaultCenter().addObserver(nullptr, name, [this](const Notification&) {
        if (!Dispatch::isMainThread()) lastPostNs_ = Clock::now().time_since_epoch().count();
      }));
    QObject::connect(&answer_, &QTimer::timeout, &answer_, &answerAlerts);
    answer_.start(50);
  }
  ~Bench() {
    for (auto id : observers_) NotificationCenter::defaultCenter().removeObserver(id);
    sim_.stop();
  }

  bool connect() {
    const std::string device = "127.0.0.1:" + std::to_string(sim_.port()) + ":2";
    setenv(kDeviceOverrideVariable, device.c_str(), 1);
    if (connectRunStep() != ConnectionStatusConnected) return false;
    window_ = ShareCameraWindowController::createAndShowWindow();
    QAbstractItemModel* model = window_->thumbnailController();
    entries_ = 0;
    lastEntry_ = {};
    QObject::connect(model, &QAbstractItemModel::rowsInserted, observer_.get(), [this](const QModelIndex&, int first, int last) {
      entries_ += last - first + 1;
      lastEntry_ = Clock::now();
    });
    pump([] { return false; }, 1.0);
    return true;
  }

  void disconnect() {
    if (window_) {
      window_->close();
      pump([this] { return window_.isNull(); }, 30);
    }
    ShareComms::instance().stop();
    linkDisconnect();
    shareSetMode(ShareModeNone);
    // The next scenario starts from an empty session file and cache.
    SessionList::waitForFileWrites();
    QFile::remove(SessionList::sessionFilePath());
  }

  double idleStallMs(double seconds) {
    StallProbe probe;
    probe.start();
    pump([] { return false; }, seconds);
    probe.stop();
    return probe.maxGapMs();
  }

  Result run(const Scenario& s) {
    Result r;
    r.expected = s.plan.thumbnails + s.plan.images;
    if (!connect()) {
      std::fprintf(stderr, "%s: not connected\n", s.name);
      return r;
    }
    lastPostNs_ = 0;
    malloc_trim(0);
    resetPeakRss();
    StallProbe probe;
    app_.gapReports.clear();
    app_.sinceTick.clear();
    probe.onGap = [this](double gap) {
      if (app_.thresholdMs > 0 && gap >= app_.thresholdMs) {
        std::vector<std::pair<double, QString>> parts;
        for (const auto& [what, tc] : app_.sinceTick)
          parts.push_back({tc.first, QStringLiteral("%1 ms in %2 x %3").arg(tc.first, 0, 'f', 1).arg(tc.second).arg(what)});
        std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QString line = QStringLiteral("gap %1 ms at %2 ms:").arg(gap, 0, 'f', 1).arg(msBetween(app_.origin, Clock::now()), 0, 'f', 0);
        for (size_t i = 0; i < parts.size() && i < 4; ++i) line += "\n        " + parts[i].second;
        app_.gapReports.push_back(line);
      }
      app_.sinceTick.clear();
    };
    probe.start();
    app_.slow.clear();
    app_.origin = Clock::now();
    app_.recording = true;
    devsim::Flood flood(sim_, s.plan);
    flood.start();
    if (const char* shot = std::getenv("KV_BENCH_SHOT")) {
      const int half = std::max(s.plan.messages, 2 * r.expected) / 2;
      pump([&] { return flood.sent() >= half || flood.finished(); }, 600);
      if (window_) {
        QWidget* w = window_->window();
        w->screen()->grabWindow(w->winId()).save(QString::fromLocal8Bit(shot) + "-" + s.name + ".png");
      }
    }
    pump([&] { return flood.finished(); }, 600);
    if (flood.failed()) std::fprintf(stderr, "%s: a push failed after %d messages\n", s.name, flood.sent());
    r.sent = flood.sent();
    r.sendSeconds = msBetween(flood.startedAt(), flood.finishedAt()) / 1000;
    if (s.closeAfterBurst) {
      pump([] { return false; }, 1.0);
      sim_.closeClient();
      // The window closes on the loss; what the strip made before it went is what counts.
      r.windowClosedByLoss = pump([this] { return window_.isNull(); }, 60);
    } else {
      pump([&] { return entries_ >= r.expected || window_.isNull(); }, 120);
      pump([] { return false; }, 0.5);
    }
    probe.stop();
    app_.recording = false;
    r.stallMs = probe.maxGapMs();
    r.over16 = probe.over16();
    r.over50 = probe.over50();
    r.entries = entries_;
    if (window_) r.sessionObjects = int(window_->sessionList()->objects().size());
    const long long lastPost = lastPostNs_.load();
    if (entries_ >= r.expected && lastPost != 0)
      r.lastPostToLastEntryMs = msBetween(Clock::time_point(Clock::duration(lastPost)), lastEntry_);
    r.peakRssKb = statusKb("VmHWM:");
    SessionList::waitForFileWrites();
    r.fileObjects = int(propertyListFromFile(SessionList::sessionFilePath()).toList().size());
    if (app_.thresholdMs > 0) {
      std::printf("  events over %.0f ms in %s:\n", app_.thresholdMs, s.name);
      for (const auto& e : app_.slow)
        std::printf("    at %8.1f ms %7.1f ms depth %d %s\n", e.atMs, e.ms, e.depth, qPrintable(e.what));
      std::printf("  gaps over %.0f ms in %s, with what the GUI thread spent them on:\n", app_.thresholdMs, s.name);
      for (const QString& g : app_.gapReports) std::printf("    %s\n", qPrintable(g));
    }
    disconnect();
    return r;
  }

 private:
  ProbeApplication& app_;
  std::string root_;
  devsim::Simulator sim_{devsim::Simulator::Options{.generation = 2}};
  std::unique_ptr<QObject> observer_;
  std::vector<NotificationCenter::ObserverId> observers_;
  std::atomic<long long> lastPostNs_{0};
  QPointer<ShareCameraWindowController> window_;
  int entries_ = 0;
  Clock::time_point lastEntry_{};
  QTimer answer_;
};

void print(const char* name, const Result& r, double idleMs) {
  std::printf("%s: sent %d messages in %.1f s; strip %d/%d entries, session list %s, handles.dat %d%s\n", name, r.sent,
              r.sendSeconds, r.entries, r.expected,
              r.sessionObjects < 0 ? "(window gone)" : std::to_string(r.sessionObjects).c_str(), r.fileObjects,
              r.windowClosedByLoss ? "; window closed on the loss" : "");
  std::printf("  longest GUI stall %.1f ms (budget %.0f ms: %s); gaps over 16 ms: %d, over 50 ms: %d\n", r.stallMs,
              kStallBudgetMs, r.stallMs <= kStallBudgetMs ? "within" : "over", r.over16, r.over50);
  std::printf("  longest GUI stall / idle window's: %.1f ms / %.1f ms = %.1f\n", r.stallMs, idleMs,
              idleMs > 0 ? r.stallMs / idleMs : 0.0);
  if (r.lastPostToLastEntryMs >= 0)
    std::printf("  last post to last strip entry %.0f ms (budget %.0f ms: %s)\n", r.lastPostToLastEntryMs,
                kEntryBudgetMs, r.lastPostToLastEntryMs <= kEntryBudgetMs ? "within" : "over");
  else
    std::printf("  last post to last strip entry: not measured, the strip never had every entry\n");
  std::printf("  peak RSS %.1f MB\n", r.peakRssKb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  bool burst = true, floodOn = true, burstOpen = false;
  int floodSeconds = 25;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--burst-only")) floodOn = false;
    else if (!std::strcmp(argv[i], "--flood-only")) burst = false;
    else if (!std::strcmp(argv[i], "--burst-open")) burstOpen = true;
    else if (!std::strcmp(argv[i], "--flood-seconds") && i + 1 < argc) floodSeconds = std::atoi(argv[++i]);
  }
  char folderTemplate[] = "/tmp/kv-window-flood-XXXXXX";
  const std::string root = ::mkdtemp(folderTemplate);
  isolateHome(QString::fromStdString(root + "/home"));
  ProbeApplication app(argc, argv);
  if (const char* stalls = std::getenv("KV_BENCH_STALLS")) app.thresholdMs = std::atof(stalls);
  timing().receiveTimeout = std::chrono::seconds(60);
  // The save folder the user picks before the first connection; the cache loads beside it.
  const QString save = QString::fromStdString(root + "/home/Saved");
  QDir().mkpath(save);
  UserDefaults::standardUserDefaults().setObject(save, kDefaultsSaveFolderPath);
  Utilities::configureCache();
  if (!Utilities::waitForCacheLoad(std::chrono::seconds(30))) {
    std::fprintf(stderr, "no cache\n");
    return 1;
  }
  devsim::Bytes image, thumbnail;
  makeShots(image, thumbnail);
  std::printf("whole image %zu bytes (3000 x 2000 JPEG), thumbnail %zu bytes\n", image.size(), thumbnail.size());

  int failures = 0;
  {
    Bench bench(app, root);
    if (!bench.connect()) {
      std::fprintf(stderr, "not connected\n");
      return 1;
    }
    const double idle = bench.idleStallMs(2.0);
    bench.disconnect();
    std::printf("idle window: longest GUI gap %.1f ms over 2 s (the baseline)\n", idle);

    if (burst) {
      Scenario s{"burst", {}, !burstOpen};
      s.plan.thumbnails = 200;
      s.plan.images = 50;
      s.plan.thumbnail = thumbnail;
      s.plan.image = image;
      s.plan.prefix = "BURST_";
      s.plan.firstHandle = 0x00100001;
      const Result r = bench.run(s);
      print(burstOpen ? "burst (link kept open)" : "burst (link closed 1 s after the last byte)", r, idle);
      failures += r.entries < r.expected;
    }
    if (floodOn) {
      Scenario s{"flood", {}, false};
      s.plan.thumbnails = 100 * floodSeconds / 25;
      s.plan.images = 20 * floodSeconds / 25;
      s.plan.thumbnail = thumbnail;
      s.plan.image = image;
      s.plan.messagesPerSecond = 200;
      s.plan.messages = 200 * floodSeconds;
      s.plan.prefix = "FLOOD_";
      s.plan.firstHandle = 0x00200001;
      const Result r = bench.run(s);
      print("flood", r, idle);
      failures += r.entries < r.expected;
    }
  }
  cacheLoad(nullptr, nullptr);
  std::filesystem::remove_all(root);
  return failures == 0 ? 0 : 1;
}
