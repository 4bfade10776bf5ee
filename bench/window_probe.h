#pragma once
// What the window benches measure with: the GUI thread's pauses, the peak resident set,
// and the shots the simulator pushes (a 1 MiB whole image and its thumbnail).
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "tools/devsim/frames.h"

namespace benchwin {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageBytes = 1024 * 1024;

inline double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

inline long statusKb(const char* field) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
  return -1;
}

// The peak resident set starts again from the current one.
inline void resetPeakRss() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The GUI thread's pauses: the largest gap between the ticks of a 1 ms timer.
class StallProbe {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    maxGapMs_ = 0;
    over16_ = over50_ = 0;
    last_ = Clock::now();
    timer_.start();
  }
  void stop() { timer_.stop(); }
  double maxGapMs() const { return maxGapMs_; }
  std::function<void(double gapMs)> onGap;
  int over16() const { return over16_; }
  int over50() const { return over50_; }

 private:
  void tick() {
    const auto now = Clock::now();
    const double gap = msBetween(last_, now);
    last_ = now;
    if (onGap) onGap(gap);
    maxGapMs_ = std::max(maxGapMs_, gap);
    if (gap > 16) ++over16_;
    if (gap > 50) ++over50_;
  }
  QTimer timer_;
  Clock::time_point last_;
  double maxGapMs_ = 0;
  int over16_ = 0, over50_ = 0;
};

inline QByteArray encode(const QImage& image, int quality) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "JPG", quality);
  return out;
}

// A 3000 x 2000 photograph-like picture with detail, as a JPEG of exactly 1 MiB (the
// highest quality that fits, then padding after its end), and its 160-wide thumbnail.
inline void makeShots(devsim::Bytes& image, devsim::Bytes& thumbnail) {
  QImage picture(3000, 2000, QImage::Format_RGB32);
  QPainter p(&picture);
  QLinearGradient g(0, 0, 3000, 2000);
  g.setColorAt(0, QColor(30, 80, 150));
  g.setColorAt(1, QColor(220, 150, 60));
  p.fillRect(picture.rect(), g);
  QRandomGenerator random(27);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 4000; ++i) {
    p.setPen(QColor::fromRgb(random.generate() | 0xFF000000u));
    p.setBrush(QColor::fromRgba((random.generate() & 0x00FFFFFFu) | 0x60000000u));
    p.drawEllipse(QPointF(random.bounded(3000), random.bounded(2000)), random.bounded(4, 60), random.bounded(4, 60));
  }
  p.end();
  QByteArray jpeg;
  for (int q = 95; q >= 30; q -= 5) {
    jpeg = encode(picture, q);
    if (size_t(jpeg.size()) <= kImageBytes) break;
  }
  jpeg.resize(qsizetype(kImageBytes), '\0');
  image.assign(jpeg.begin(), jpeg.end());
  const QByteArray small = encode(picture.scaledToWidth(160, Qt::SmoothTransformation), 80);
  thumbnail.assign(small.begin(), small.end());
}

}  // namespace benchwin
