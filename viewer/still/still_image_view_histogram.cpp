// The still pane's histogram: its button, its popover and the counts it shows.
#include <QKeySequence>
#include <QShortcut>

#include <span>

#include "platform/dispatch.h"
#include "platform/gui_target.h"
#include "platform/gui_thread.h"
#include "ptp/base/filetypes.h"
#include "ui/widgets/popover/sfb_popover.h"
#include "viewer/still/still_decoder.h"
#include "viewer/still/still_image_view_controller.h"

void StillImageViewController::histogramViewDidLoad() {
  // The histogram button moves with the bar; an open popover follows it.
  oHistogramButton->installEventFilter(this);
  oHistogramButton->parentWidget()->installEventFilter(this);
  // Escape closes the open histogram wherever the focus is in the window; while it is
  // closed the key is left to others.
  histogramEscape_ = new QShortcut(QKeySequence(Qt::Key_Escape), view_, nullptr, nullptr, Qt::WindowShortcut);
  histogramEscape_->setEnabled(false);
  connect(histogramEscape_, &QShortcut::activated, this, [this] { closeHistogram(); });
}

QPointF StillImageViewController::histogramButtonCentreInWindow() const {
  QWidget* window = oHistogramButton->window();
  const QPointF c = oHistogramButton->mapTo(window, QPointF(oHistogramButton->width() / 2.0, oHistogramButton->height() / 2.0));
  return QPointF(c.x(), window->height() - c.y());
}

void StillImageViewController::toggleHistogram() {
  KV_ASSERT_GUI_THREAD();
  if (mHistogramPopover && mHistogramPopover->isVisible()) {
    closeHistogram();
    return;
  }
  if (!mHistogramPopover) {
    oPopoverView->show();
    mHistogramPopover = std::make_unique<SFBPopover>(oPopoverView);
    mHistogramPopover->setPosition(PopoverAboveLeftward);
    mHistogramPopover->setBorderColor(Qt::transparent);
    mHistogramPopover->setBorderWidth(0);
    mHistogramPopover->setDistance(12);
    mHistogramPopover->setBackgroundColor(QColor(0, 0, 0, 51));
  }
  mHistogramPopover->setAnimates(true);
  mHistogramPopover->displayPopoverInWindow(oHistogramButton->window(), histogramButtonCentreInWindow());
  if (histogramEscape_) histogramEscape_->setEnabled(true);
  refreshHistogram();
}

void StillImageViewController::closeHistogram() {
  if (histogramEscape_) histogramEscape_->setEnabled(false);
  if (mHistogramPopover) mHistogramPopover->closePopover();
}

void StillImageViewController::histogramImageCleared() {
  if (!mHistogramPopover || !mHistogramPopover->isVisible()) return;
  oHistogramView->clear();
  histogramCounts_.reset();
  // The popover stays up at its button for the picture that follows. Taking it down and
  // fading it in again for every new shot repainted it, and all it covers, at every step
  // of the fade.
  mHistogramPopover->movePopoverToPoint(histogramButtonCentreInWindow());
}

void StillImageViewController::histogramButtonFrameChanged() {
  if (mHistogramPopover && mHistogramPopover->isVisible())
    mHistogramPopover->movePopoverToPoint(histogramButtonCentreInWindow());
}

void StillImageViewController::refreshHistogram() {
  KV_ASSERT_GUI_THREAD();
  if (mImage.isNull() || !mObjectInfoClass) return;
  const uint64_t serial = ++histogramSerial_;
  ++histogramCountsMade_;
  const bool fromEmbedded = fileNameIsRaw(mObjectInfoClass->fileName().toUtf8().constData()) && !mQuickRawMode;
  auto post = [target = target_, self = this, serial](std::optional<ChannelCounts> counts) {
    target->post([self, serial, counts] { self->histogramCounted(serial, counts); });
  };
  if (fromEmbedded) {
    // A raw's tones as its camera rendered them: the embedded JPEG, not the pane's decode.
    Dispatch::global([data = mImageData, format = mObjectInfoClass->objectFormat(), post] {
      const auto bytes = std::span(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
      uint32_t offset = 0, length = 0;
      if (!fileFindBestEmbeddedJpeg(bytes, offset, length, format)) return;  // the histogram stays as it is
      const QImage jpeg = decodeThumbnail(data.mid(offset, length), kStillHistogramMaxSide);
      if (jpeg.isNull()) return;
      post(HistogramView::countChannels(jpeg));
    });
  } else {
    Dispatch::global([image = mImage, post] { post(HistogramView::countChannels(image)); });
  }
}

void StillImageViewController::histogramCounted(uint64_t serial, std::optional<ChannelCounts> counts) {
  if (serial != histogramSerial_ || !counts) return;
  histogramCounts_ = counts;
  oHistogramView->setCounts(*counts, true);
}
