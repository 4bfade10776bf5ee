/*
 * Turns an image's pixels into per-channel counts, scales them to 0-255 bins, and builds filled
 * curve paths that are rendered into a cached image. countChannels, or a caller off the GUI
 * thread, produces ChannelCounts. setCounts, on the GUI thread, scales them with scaleChannel or
 * luminanceBins, stores paths in layers_ through drawChannelBins, and nulls curves_. paintEvent
 * then redraws curves_ through drawCurves only when it is null or its pixel size or ratio differ;
 * otherwise it just copies it.
 */
#include "viewer/still/histogram_view.h"

#include <QColorSpace>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/named_colors.h"
#include "platform/gui_thread.h"
#include "ui/widgets/small/bezier_path_quartz_utilities.h"

namespace {

// The peak a channel is scaled against: its largest value, capped at pixels / 30 so that a
// few dominant tones do not flatten the rest. Never below 1, so that tiny images (whose
// cap truncates to 0) scale instead of dividing by zero.
double scalePeak(double largest, uint64_t pixels) {
  const double cap = static_cast<double>(pixels) / 30.0;
  // With 3000 pixels the cap is 100: a largest count of 400 gives a peak of 100, while one of 60
  // stays 60.
  double peak = largest > cap ? std::trunc(cap) : largest;
  return std::max(peak, 1.0);
}

uint8_t scaleBin(double value, double peak) {
  // Divides by a 255th of the peak: with a peak of 100, a count of 50 gives 127.5, stored as 127,
  // and a count of 400 gives 1020, clamped to 255, so bins over the capped peak saturate.
  const float scaled = static_cast<float>(value) / (static_cast<float>(peak) / 255.0f);
  return static_cast<uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

// sRGB's decoding curve on c / 255: linear below 0.04045, a 2.4 power above it.
double toLinear(double c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// 32-bit 0xAARRGGBB words, read in place: the live view's every frame comes this way, and
// a converted copy would cost more than the count. Two sets of tables, taken by turns, so
// that a run of equal pixels does not wait on its own increments.
void countRgb32(const QImage& image, ChannelCounts& out) {
  // These are 32-bit bins, three channels by two sets; the wide totals reach out only through
  // flush, which also zeroes the tables for the next run.
  std::array<std::array<uint32_t, 256>, 2> red{}, green{}, blue{};
  auto flush = [&] {
    for (size_t i = 0; i < 256; ++i) {
      out.red[i] += uint64_t{red[0][i]} + red[1][i];
      out.green[i] += uint64_t{green[0][i]} + green[1][i];
      out.blue[i] += uint64_t{blue[0][i]} + blue[1][i];
    }
    red = {};
    green = {};
    blue = {};
  };
  const int w = image.width();
  uint64_t sinceFlush = 0;  // no bin of the 32-bit tables can hold more
  for (int y = 0; y < image.height(); ++y) {
    // Each row adds at most w to any bin, so flushing before the running total would pass
    // UINT32_MAX keeps every 32-bit bin from wrapping.
    if (sinceFlush + static_cast<uint64_t>(w) > UINT32_MAX) {
      flush();
      sinceFlush = 0;
    }
    sinceFlush += static_cast<uint64_t>(w);
    // RGB32 and ARGB32 store each pixel as one native-endian 0xAARRGGBB word, so the shifts pick
    // red, green and blue on either byte order; alpha is never counted.
    const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    int x = 0;
    for (; x + 2 <= w; x += 2) {
      const uint32_t a = line[x], b = line[x + 1];
      ++red[0][(a >> 16) & 255];
      ++green[0][(a >> 8) & 255];
      ++blue[0][a & 255];
      ++red[1][(b >> 16) & 255];
      ++green[1][(b >> 8) & 255];
      ++blue[1][b & 255];
    }
    // An odd width leaves one pixel, which is counted in the first set.
    if (x < w) {
      const uint32_t a = line[x];
      ++red[0][(a >> 16) & 255];
      ++green[0][(a >> 8) & 255];
      ++blue[0][a & 255];
    }
  }
  // The final flush moves whatever the last rows added; without it, an image that never reached
  // the limit would count nothing.
  flush();
  out.pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(image.height());
}

}  // namespace

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  initializeLayers();
}

void HistogramView::initializeLayers() {
  const QColor colours[] = {NamedColor::redColor(), NamedColor::greenColor(), NamedColor::blueColor(),
                            NamedColor::grayColor()};
  // Index order follows the Layer enum, so grey lands at Luminance; every layer starts with no
  // path and not hidden.
  for (int i = 0; i < 4; ++i) layers_[i] = CurveLayer{colours[i], {}, {}, false, false};
}

void HistogramView::clear() {
  KV_ASSERT_GUI_THREAD();
  initializeLayers();
  // Because initializeLayers cleared every path, the next paint returns before drawing anything.
  curves_ = QImage();
  update();
}

ChannelCounts HistogramView::countChannels(const QImage& image) {
  ChannelCounts out;
  if (image.isNull()) return out;
  // Only these two formats are read in place; every other one, premultiplied ARGB included, goes
  // through the converted copy below.
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
    countRgb32(image, out);
    return out;
  }
  // Counted by channel, whatever the decode's byte order: R, G, B, A in memory.
  const QImage rgba = image.format() == QImage::Format_RGBA8888 || image.format() == QImage::Format_RGBX8888
                          ? image
                          : image.convertToFormat(QImage::Format_RGBX8888);
  for (int y = 0; y < rgba.height(); ++y) {
    const uint8_t* p = rgba.constScanLine(y);
    for (int x = 0; x < rgba.width(); ++x, p += 4) {
      // Byte 3 (the X byte) is skipped.
      ++out.red[p[0]];
      ++out.green[p[1]];
      ++out.blue[p[2]];
    }
  }
  out.pixels = static_cast<uint64_t>(rgba.width()) * static_cast<uint64_t>(rgba.height());
  return out;
}

HistogramBins HistogramView::scaleChannel(const HistogramCounts& counts, uint64_t pixels) {
  // The array always has 256 entries, so max_element never returns end.
  const uint64_t largest = *std::max_element(counts.begin(), counts.end());
  const double peak = scalePeak(static_cast<double>(largest), pixels);
  HistogramBins bins{};
  for (size_t i = 0; i < 256; ++i) bins[i] = scaleBin(static_cast<double>(counts[i]), peak);
  return bins;
}

HistogramBins HistogramView::luminanceBins(const ChannelCounts& c) {
  std::array<double, 256> values{};
  for (size_t i = 0; i < 256; ++i) {
    // Each bin's three counts are linearised, weighted by sRGB's luminance coefficients and
    // encoded back: three counts of 255 give toLinear 1, y about 1, s 1 and a value of 255.
    const double y = 0.212655 * toLinear(static_cast<double>(c.red[i])) +
                     0.715158 * toLinear(static_cast<double>(c.green[i])) +
                     0.072187 * toLinear(static_cast<double>(c.blue[i]));
    const double s = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
    // Adding 0.5 before truncating rounds half up.
    values[i] = std::trunc(s * 255 + 0.5);
  }
  const double peak = scalePeak(*std::max_element(values.begin(), values.end()), c.pixels);
  HistogramBins bins{};
  for (size_t i = 0; i < 256; ++i) bins[i] = scaleBin(values[i], peak);
  return bins;
}

BezierPath HistogramView::channelPath(const HistogramBins& bins, QRectF frame) {
  const qreal y = frame.y(), w = frame.width(), h = frame.height();
  std::vector<QPointF> points(256);
  // Bin i sits at i/256 of the width, so the last point falls at 255/256 of w rather than at the
  // right edge.
  for (int i = 0; i < 256; ++i) points[i] = QPointF(i / 256.0 * w, bins[i] / 256.0 * h + y);
  BezierPath path;
  path.moveToPoint(QPointF(0, y));
  interpolatePointsWithHermite(path, points, 256, 0.5);
  // Back along the baseline to the start, which closes the area so the fill has an inside.
  path.lineToPoint(QPointF(w, y));
  path.lineToPoint(QPointF(0, y));
  return path;
}

void HistogramView::drawChannelBins(const HistogramBins& bins, Layer which, QRectF frame) {
  CurveLayer& l = layers_[which];
  l.path = channelPath(bins, frame);
  l.path.setLineJoinStyle(LineJoin::Round);
  l.baseline = BezierPath();
  l.baseline.moveToPoint(QPointF(0, frame.y()));
  l.baseline.lineToPoint(QPointF(frame.width(), frame.y()));
  l.baseline.setLineJoinStyle(LineJoin::Round);
  l.hasPath = true;
}

void HistogramView::setImage(const QImage& image, bool useRGB) {
  if (image.isNull()) return;
  // Counting happens here on the calling thread; setCounts then asserts that it is the GUI thread.
  setCounts(countChannels(image), useRGB);
}

void HistogramView::setCounts(const ChannelCounts& counts, bool useRGB) {
  KV_ASSERT_GUI_THREAD();
  // Empty counts leave the curves already shown.
  if (counts.pixels == 0) return;
  const qreal w = width(), h = height();
  if (useRGB) {
    layers_[Luminance].hidden = true;
    const HistogramCounts* channels[] = {&counts.red, &counts.green, &counts.blue};
    for (int i = 0; i < 3; ++i) {
      layers_[i].hidden = false;
      // The RGB curves are drawn in a frame 2 points narrower and 2 lower than the view; luminance
      // loses only the 2 in height.
      drawChannelBins(scaleChannel(*channels[i], counts.pixels), static_cast<Layer>(i), QRectF(0, 0, w - 2, h - 2));
    }
  } else {
    for (int i = 0; i < 3; ++i) layers_[i].hidden = true;
    layers_[Luminance].hidden = false;
    drawChannelBins(luminanceBins(counts), Luminance, QRectF(0, 0, w, h - 2));
  }
  // Dropping the cache makes the next paintEvent redraw the new paths.
  curves_ = QImage();
  update();
}

QImage HistogramView::scaledCopy(const QImage& image, float factor) {
  const int w = static_cast<int>(static_cast<float>(image.width()) * factor);
  const int h = static_cast<int>(static_cast<float>(image.height()) * factor);
  // Sizes truncate toward zero: a 101-pixel side at 0.5 gives 50, and a factor small enough to
  // reach 0 returns a null image.
  if (image.isNull() || w <= 0 || h <= 0) return {};
  QImage out(w, h, QImage::Format_RGB32);
  if (out.isNull()) return {};
  // The colour space travels with the pixels, so the copy's values are read as the source's.
  out.setColorSpace(image.colorSpace());
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(0, 0, w, h), image);
  return out;
}

void HistogramView::paintEvent(QPaintEvent*) {
  // With no visible path nothing is painted, and the translucent view shows what lies beneath.
  const bool any = std::any_of(layers_.begin(), layers_.end(), [](const CurveLayer& l) { return l.hasPath && !l.hidden; });
  if (!any) return;
  QPainter p(this);
  // The pixels of where the paint lands (the window's, or an image the view is rendered to).
  const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
  const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
  // Rounded up so the cache covers partial pixels: a width of 101 at ratio 1.5 gives 152.
  const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
  // A null curves_ has size 0x0, so clear and setCounts force this branch on the next paint.
  if (curves_.size() != pixels || curves_.devicePixelRatio() != ratio) {
    curves_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // If the buffer cannot be allocated, this paint draws nothing and the next one tries again.
    if (curves_.isNull()) return;
    curves_.setDevicePixelRatio(ratio);
    curves_.fill(Qt::transparent);
    QPainter c(&curves_);
    drawCurves(c);
    ++curveDrawings_;
  }
  p.drawImage(QPointF(0, 0), curves_);
}

void HistogramView::drawCurves(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  GraphicsContext ctx(p, height());
  for (const CurveLayer& l : layers_) {
    if (!l.hasPath || l.hidden) continue;
    // The fill goes first at half alpha, then the full-colour outline and the grey baseline, so
    // the strokes stay on top; layers paint in array order, luminance last.
    ctx.setFillColor(colorWithAlphaComponent(l.colour, 0.5));
    ctx.fill(l.path);
    ctx.setStrokeColor(l.colour);
    ctx.stroke(l.path);
    BezierPath base = l.baseline;
    base.setLineWidth(1);
    ctx.setStrokeColor(NamedColor::grayColor());
    ctx.stroke(base);
  }
}
