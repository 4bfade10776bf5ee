// layers: viewer devsim
// What an open histogram costs the GUI thread while new pictures arrive. The real main
// window, connected as the connect screen does, against the simulator's demo device (a new
// shot every interval, 3 s unless --interval says otherwise; every fifth a raw). --rounds
// rounds (3) of two spans of --shots intervals (4) each: the histogram closed (the
// baseline), then open. For each span it prints the GUI thread's CPU time and the
// process's (getrusage) as a share of the span; then the medians of the closed and the
// open spans and their ratio (the machine's other load varies from span to span: the
// median of alternating spans keeps it out of the ratio); then, by receiver class, the
// paint events delivered per new picture in all the open spans and the time spent in them.
//   bench_histogram_popover [--interval SECONDS] [--shots N] [--rounds N]
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/window_bench.h"
#include "bench/window_probe.h"
#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/connect_run.h"
#include "share/discovery.h"
#include "share/share_comms.h"
#include "tools/devsim/demo.h"
#include "tools/devsim/simulator.h"
#include "ui/widgets/popover/sfb_popover.h"
#include "viewer/camera/share_camera_window_controller.h"
#include "viewer/still/still_image_view_controller.h"

namespace {

using benchwin::Clock;
using benchwin::msBetween;
using benchwin::pump;

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU seconds (user and system) of the calling thread, or of the process.
double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Counts the paint events the GUI thread delivers, and the time in them, by receiver class.
class PaintCountingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  struct Paints {
    int count = 0;
    double ms = 0;
  };
  std::map<std::string, Paints> paints;
  bool recording = false;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!recording || event->type() != QEvent::Paint) return QApplication::notify(receiver, event);
    const std::string name = receiver->metaObject()->className();
    const auto t0 = Clock::now();
    const bool r = QApplication::notify(receiver, event);
    Paints& p = paints[name];
    ++p.count;
    p.ms += msBetween(t0, Clock::now());
    return r;
  }
};

struct Span {
  double wallS = 0, guiCpuS = 0, processCpuS = 0;
  int shots = 0;
  std::map<std::string, PaintCountingApplication::Paints> paints;
};

class Bench {
 public:
  Bench(PaintCountingApplication& app, std::chrono::milliseconds interval) : app_(app), interval_(interval) {}
  ~Bench() {
    if (demo_) demo_->stop();
    if (window_) {
      window_->close();
      pump([this] { return window_.isNull(); }, 30);
    }
    ShareComms::instance().stop();
    linkDisconnect();
    sim_.stop();
    shareSetMode(ShareModeNone);
  }

  bool connect() {
    if (!sim_.start()) return false;
    const std::string device = "127.0.0.1:" + std::to_string(sim_.port()) + ":2";
    setenv(kDeviceOverrideVariable, device.c_str(), 1);
    if (connectRunStep() != ConnectionStatusConnected) return false;
    window_ = ShareCameraWindowController::createAndShowWindow();
    if (!window_) return false;
    window_->window()->resize(1280, 800);
    QObject::connect(&answer_, &QTimer::timeout, &answer_, &benchwin::answerAlerts);
    answer_.start(50);
    demo_ = std::make_unique<devsim::Demo>(sim_, devsim::Demo::Options{.interval = interval_});
    demo_->start();
    // The first picture on show before anything is measured.
    return pump([this] { return demo_->shotsPushed() >= 1 && !pane()->shownImage().isNull(); }, 30);
  }

  StillImageViewController* pane() const { return window_->stillImageViewController(); }

  void setHistogramOpen(bool open) {
    SFBPopover* popover = pane()->histogramPopover();
    const bool isOpen = popover && popover->isVisible();
    if (isOpen != open) pane()->toggleHistogram();
    pump([] { return false; }, 0.5);
  }

  // One span of `shots` intervals, started just after a shot has come.
  Span measure(int shots) {
    const uint32_t before = demo_->shotsPushed();
    pump([&] { return demo_->shotsPushed() > before; }, 30);
    pump([] { return false; }, 0.05);
    Span s;
    app_.paints.clear();
    app_.recording = true;
    const uint32_t first = demo_->shotsPushed();
    const double gui0 = cpuSeconds(RUSAGE_THREAD), proc0 = cpuSeconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    const double span = double(shots) * double(interval_.count()) / 1000.0;
    pump([] { return false; }, span);
    s.wallS = msBetween(t0, Clock::now()) / 1000;
    s.guiCpuS = cpuSeconds(RUSAGE_THREAD) - gui0;
    s.processCpuS = cpuSeconds(RUSAGE_SELF) - proc0;
    app_.recording = false;
    s.shots = int(demo_->shotsPushed() - first);
    s.paints = app_.paints;
    return s;
  }

 private:
  PaintCountingApplication& app_;
  std::chrono::milliseconds interval_;
  devsim::Simulator sim_{devsim::Simulator::Options{.generation = 2}};
  std::unique_ptr<devsim::Demo> demo_;
  QPointer<ShareCameraWindowController> window_;
  QTimer answer_;
};

void print(const char* name, const Span& s) {
  std::printf("%-16s %5.1f s, %2d new pictures: GUI thread %6.3f s CPU = %5.2f %%, process %6.3f s = %5.2f %%\n", name,
              s.wallS, s.shots, s.guiCpuS, 100 * s.guiCpuS / s.wallS, s.processCpuS, 100 * s.processCpuS / s.wallS);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Paint events per new picture and their time, by receiver class, over the spans.
void printPaints(const char* name, const std::vector<Span>& spans) {
  std::map<std::string, PaintCountingApplication::Paints> sum;
  int shots = 0;
  for (const Span& s : spans) {
    shots += s.shots;
    for (const auto& [cls, p] : s.paints) {
      sum[cls].count += p.count;
      sum[cls].ms += p.ms;
    }
  }
  if (shots == 0) return;
  std::printf("paints per new picture, histogram %s:\n", name);
  for (const auto& [cls, p] : sum)
    if (double(p.count) / shots >= 0.5)
      std::printf("    %-28s %6.1f paints %7.2f ms\n", cls.c_str(), double(p.count) / shots, p.ms / shots);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  double intervalS = 3;
  int shots = 4, rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--interval") && i + 1 < argc) intervalS = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--shots") && i + 1 < argc) shots = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
  }
  char folderTemplate[] = "/tmp/kv-histogram-bench-XXXXXX";
  const std::string root = ::mkdtemp(folderTemplate);
  benchwin::isolateHome(QString::fromStdString(root + "/home"));
  PaintCountingApplication app(argc, argv);
  const QString save = QString::fromStdString(root + "/home/Saved");
  QDir().mkpath(save);
  UserDefaults::standardUserDefaults().setObject(save, kDefaultsSaveFolderPath);
  Utilities::configureCache();
  if (!Utilities::waitForCacheLoad(std::chrono::seconds(30))) {
    std::fprintf(stderr, "no cache\n");
    return 1;
  }
  int failures = 0;
  {
    Bench bench(app, std::chrono::milliseconds(std::lround(intervalS * 1000)));
    if (!bench.connect()) {
      std::fprintf(stderr, "not connected, or no first picture\n");
      return 1;
    }
    std::printf("demo device: a new shot every %.1f s; %d rounds of spans of %d shots\n", intervalS, rounds, shots);
    std::vector<Span> closed, open;
    for (int r = 0; r < rounds; ++r) {
      bench.setHistogramOpen(false);
      closed.push_back(bench.measure(shots));
      print("closed", closed.back());
      bench.setHistogramOpen(true);
      open.push_back(bench.measure(shots));
      print("histogram open", open.back());
    }
    auto share = [](const std::vector<Span>& spans, bool gui) {
      std::vector<double> v;
      for (const Span& s : spans) v.push_back((gui ? s.guiCpuS : s.processCpuS) / s.wallS);
      return median(v);
    };
    const double guiClosed = share(closed, true), guiOpen = share(open, true);
    const double procClosed = share(closed, false), procOpen = share(open, false);
    std::printf("GUI thread CPU, medians open / closed: %.2f / %.2f %% = %.2f\n", 100 * guiOpen, 100 * guiClosed,
                guiClosed > 0 ? guiOpen / guiClosed : 0.0);
    std::printf("process CPU, medians open / closed: %.2f / %.2f %% = %.2f\n", 100 * procOpen, 100 * procClosed,
                procClosed > 0 ? procOpen / procClosed : 0.0);
    printPaints("closed", closed);
    printPaints("open", open);
    for (const std::vector<Span>* spans : {&closed, &open})
      for (const Span& s : *spans) failures += s.shots == 0;
  }
  cacheLoad(nullptr, nullptr);
  std::filesystem::remove_all(root);
  return failures == 0 ? 0 : 1;
}
