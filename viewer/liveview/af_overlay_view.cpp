/*
 * Takes each vendor's focus report on the GUI thread, turns it through that vendor's placement
 * function into a keep, remove or replace update, and holds the one resulting overlay together
 * with the maker code that placed it. beginFrame drops an overlay placed by another maker before
 * the new frame's report is applied. paintEvent strokes whatever is held through afPaintOverlay.
 */
#include "viewer/liveview/af_overlay_view.h"

#include <QPainter>

#include "platform/graphics/graphics_context.h"
#include "platform/gui_thread.h"
#include "ptp/camera/cam_interface.h"
#include "ptp/props/prop_table.h"
#include "ptp/vendors/fuji/fuji_focus.h"
#include "ptp/vendors/sony/sony_focus.h"
#include "viewer/liveview/live_view_frames.h"

namespace {
// Property-table codes whose current values fill the Sony report's focus flag and focus area.
constexpr uint32_t kSonyHasFocusFlagCode = 0xD213;
constexpr uint32_t kSonyFocusAreaCode = 0xD22C;

}  // namespace

AfOverlayView::AfOverlayView(QWidget* parent) : QWidget(parent) {
  // Transparent and mouse-blind, so the picture shows through and clicks reach the live view
  // beneath.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AfOverlayView::showCanonAfOverlay(const EOS_LiveViewInfoStruct* header, std::optional<uint8_t> orientation) {
  KV_ASSERT_GUI_THREAD();
  // A null header applies nothing, so the shown overlay stays; with no orientation given, the
  // frame's own is used.
  if (header)
    apply(orientation ? canonAfOverlay(*header, *orientation, boundsSize()) : canonAfOverlay(*header, boundsSize()),
          kLiveViewCameraCanon);
}

void AfOverlayView::showCanonAfOverlay(const uint8_t* frame, size_t length) {
  EOS_LiveViewInfoStruct header;
  // A header that cannot be read leaves the overlay as it is.
  if (canonReadLiveViewHeader(frame, length, header)) showCanonAfOverlay(&header);
}

void AfOverlayView::showFujiAfOverlayWithLiveViewSize(QSizeF size, uint8_t orientation) {
  KV_ASSERT_GUI_THREAD();
  FujiAfReport report;
  report.inFocus = fujiIsInFocus();
  report.zoomed = camGetLiveViewZoom() != 0;
  float x = 0, y = 0, w = 0, h = 0;
  // The frame is asked for only when not zoomed; a failed read leaves report.frame empty, and
  // fujiAfOverlay then removes the box.
  if (!report.zoomed && fujiGetAfFrame(x, y, w, h) == PTP_RC_OK) report.frame = QRectF(x, y, w, h);
  apply(fujiAfOverlay(report, size, orientation, boundsSize()), kLiveViewCameraFujifilm);
}

void AfOverlayView::showSonyAfOverlay(QSizeF frameSize, const QRectF& focusRect, uint8_t orientation) {
  KV_ASSERT_GUI_THREAD();
  SonyAfReport report;
  report.hasFocusFlag = propCurrentValue(kSonyHasFocusFlagCode);
  report.zoomed = camGetLiveViewZoom() != 0;
  report.focusArea = propCurrentValue(kSonyFocusAreaCode);
  int32_t x = 0, y = 0;
  // The focus point is fetched only when the frame's rectangle is empty, the one case in which
  // sonyAfOverlay reads it.
  if ((focusRect.width() == 0 || focusRect.height() == 0) && sonyGetFocusPoint(x, y))
    report.focusPoint = QPoint(x, y);
  apply(sonyAfOverlay(report, frameSize, focusRect, orientation, boundsSize()), kLiveViewCameraSony);
}

void AfOverlayView::showNikonAfOverlay(uint8_t* record, size_t length, uint8_t orientation) {
  KV_ASSERT_GUI_THREAD();
  apply(nikonAfOverlay(record, length, orientation, boundsSize()), kLiveViewCameraNikon);
}

void AfOverlayView::clearAfOverlay() {
  KV_ASSERT_GUI_THREAD();
  apply(AfOverlayUpdate::remove(), 0);
}

void AfOverlayView::beginFrame(uint8_t maker) {
  KV_ASSERT_GUI_THREAD();
  // Nothing changes when no overlay is shown or the same maker placed it.
  if (mAfOverlayLayer && mShownMaker != maker) apply(AfOverlayUpdate::remove(), 0);
}

void AfOverlayView::apply(const AfOverlayUpdate& change, uint8_t maker) {
  switch (change.action) {
    // Keep returns before update(), so no repaint is queued.
    case AfOverlayUpdate::Keep: return;
    case AfOverlayUpdate::Remove: mAfOverlayLayer.reset(); break;
    case AfOverlayUpdate::Replace:
      mAfOverlayLayer = change.overlay;
      mShownMaker = maker;
      break;
  }
  update();
}

void AfOverlayView::paintEvent(QPaintEvent*) {
  if (!mAfOverlayLayer) return;
  QPainter p(this);
  // The widget's height lets the context map the overlay's y-up points onto the top-down widget.
  afPaintOverlay(p, *mAfOverlayLayer, height());
}

void afPaintOverlay(QPainter& painter, const AfOverlay& overlay, qreal height) {
  painter.setRenderHint(QPainter::Antialiasing);
  GraphicsContext ctx(painter, height);
  ctx.clipToRect(overlay.clip);
  for (const AfBox& box : overlay.boxes) {
    BezierPath path;
    // Each segment starts its own subpath, so a box's segments need not join, as with Sony's
    // two-line cross.
    for (const QLineF& s : box.segments) {
      path.moveToPoint(s.p1());
      path.lineToPoint(s.p2());
    }
    path.setLineWidth(kAfLineWidth);
    path.setLineCapStyle(LineCap::Round);
    ctx.setStrokeColor(box.stroke);
    ctx.stroke(path);
  }
}
