/*
 * Shows a translucent overlay over a parent view: a rounded panel holding an indicator, two text
 * labels and an optional button, faded and zoomed through a HudEffect that a QVariantAnimation of
 * (alpha, scale) drives. show passes through an optional grace timer and hide through a
 * minimum-show timer or a delay timer; every hide ends in done(), which hides the widget, may
 * delete it, then runs the completion block and the delegate. Tasks run on worker threads or
 * dispatch queues and post cleanUp back through the target_ mailbox, and most property setters
 * called off the GUI thread post themselves there as well. Repaints are limited to the union of
 * the area drawn now and the area drawn before.
 */
#include "ui/widgets/hud/mb_progress_hud.h"

#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/dispatch.h"
#include "platform/geometry.h"
#include "platform/graphics/arcs.h"
#include "platform/graphics/gradients_radial.h"
#include "platform/graphics/graphics_context.h"
#include "platform/gui_thread.h"
#include "platform/worker_threads.h"
#include "ui/widgets/flat_button/sy_flat_button.h"
#include "ui/widgets/hud/hud_effect.h"
#include "ui/widgets/hud/text_view.h"
#include "ui/widgets/progress/mb_bar_progress_view.h"
#include "ui/widgets/progress/mb_round_progress_view.h"
#include "ui/widgets/progress/yrk_spinning_progress_indicator.h"

namespace {

// A process-wide clock override, kept in a function-local static; while it is empty, now() reads
// the steady clock.
std::function<double()>& clockFn() {
  static std::function<double()> fn;
  return fn;
}

// Non-finite, zero and negative durations give 0 ms, and anything longer than a day is capped at
// one day; the +0.5 rounds, so 1.5 s gives 1500 ms.
int toMs(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<int>(std::min(seconds, 86400.0) * 1000 + 0.5);
}

}  // namespace

// ---- class helpers

MBProgressHUD* MBProgressHUD::showHUDAddedTo(QWidget* view, bool animated) {
  // The HUD is parented to the view and raised above its siblings before show(animated). With a
  // null view it stays parentless and is never shown as a widget.
  KV_ASSERT_GUI_THREAD();
  auto* hud = new MBProgressHUD(view);
  if (view != nullptr) {
    hud->setParent(view);
    hud->QWidget::show();
    hud->raise();
  }
  hud->show(animated);
  return hud;
}

QList<MBProgressHUD*> MBProgressHUD::allHUDsForView(QWidget* view) {
  QList<MBProgressHUD*> out;
  if (view == nullptr) return out;
  for (QObject* child : view->children())
    if (auto* hud = qobject_cast<MBProgressHUD*>(child)) out.append(hud);
  return out;
}

MBProgressHUD* MBProgressHUD::HUDForView(QWidget* view) {
  const auto all = allHUDsForView(view);
  return all.isEmpty() ? nullptr : all.back();
}

// Returns false when the view holds no HUD. Setting removeFromSuperViewOnHide makes done()
// unparent and delete it.
bool MBProgressHUD::hideHUDForView(QWidget* view, bool animated) {
  MBProgressHUD* hud = HUDForView(view);
  if (hud == nullptr) return false;
  hud->setRemoveFromSuperViewOnHide(true);
  hud->hide(animated);
  return true;
}

int MBProgressHUD::hideAllHUDsForView(QWidget* view, bool animated) {
  const auto all = allHUDsForView(view);
  for (MBProgressHUD* hud : all) {
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
  }
  // Counts every HUD asked to hide, including those whose hide is still waiting for the minimum
  // show time.
  return static_cast<int>(all.size());
}

void MBProgressHUD::setClock(std::function<double()> clock) { clockFn() = std::move(clock); }

double MBProgressHUD::now() {
  if (clockFn()) return clockFn()();
  // Seconds, as a double.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- creation

MBProgressHUD::MBProgressHUD(QWidget* view) : QWidget(nullptr), target_(GuiTarget::create(this)) {
  KV_ASSERT_GUI_THREAD();
  // Constructed without a parent, so it takes the view's size here and the first layout uses the
  // view's bounds before showHUDAddedTo parents it.
  if (view != nullptr) resize(view->size());
  setAttribute(Qt::WA_TranslucentBackground);
  setGraphicsEffect(new HudEffect(this));
  // It starts fully transparent, so the first animated show fades in from 0.
  setAlpha(0);
  for (QTimer* t : {&graceTimer_, &minShowTimer_, &delayTimer_}) t->setSingleShot(true);
  connect(&graceTimer_, &QTimer::timeout, this, &MBProgressHUD::handleGraceTimer);
  connect(&minShowTimer_, &QTimer::timeout, this, &MBProgressHUD::handleMinShowTimer);
  connect(&delayTimer_, &QTimer::timeout, this, [this] { hideDelayed(delayedAnimated_); });
  fade_.setDuration(kFadeMs);
  // One animation carries alpha and scale together as a point.
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const QPointF p = v.toPointF();  // (alpha, scale)
    setAlpha(p.x());
    setScale(p.y());
  });
  // Only a hide animation (fadeHides_) ends in done(); a finished show animation leaves the HUD
  // up.
  connect(&fade_, &QVariantAnimation::finished, this, [this] {
    if (fadeHides_) done();
  });
  // setupLabels
  label_ = new TextView(this);
  label_->setFont(labelFont_);
  label_->setTextColor(labelColor_);
  detailsLabel_ = new TextView(this);
  detailsLabel_->setFont(detailsLabelFont_);
  detailsLabel_->setTextColor(detailsLabelColor_);
  layoutSubviews();
}

MBProgressHUD::~MBProgressHUD() {
  // Worker tasks hold copies of target_; detaching it keeps their posted cleanUp from reaching
  // this destroyed HUD.
  target_->detach();
  if (parentWidget() != nullptr) parentWidget()->removeEventFilter(this);
}

void MBProgressHUD::setupButton(const QString& title, std::function<void()> clickBlock) {
  KV_ASSERT_GUI_THREAD();
  mHasButton = true;
  button_ = new SYFlatButton(this);
  const qreal W = width(), H = height();
  // Placed once (y-up origin), not moved by the layout.
  const QRectF frame((W - 80) / 2, H / 2 - 50, 80, 36);
  button_->setGeometry(Geometry::flipped(frame, H).toRect());
  button_->setBackgroundNormalColor(QColor::fromRgbF(0.8f, 0, 0, 1));
  button_->setBackgroundHighlightColor(QColor::fromRgbF(1, 0, 0, 1));
  button_->setCornerRadius(4);
  button_->setOnAnimateDuration(0.25);
  button_->setOffAnimateDuration(0.25);
  button_->setMomentary(true);
  button_->setTitleNormalColor(Qt::white);
  button_->setTitleHighlightColor(Qt::white);
  button_->setTitle(title);
  button_->setFont(Font::fontWithName("AvenirNext-Medium", 16));
  button_->setMouseDownBlock(std::move(clickBlock));
  button_->show();
  layoutSubviews();
}

// ---- showing and hiding

void MBProgressHUD::show(bool animated) {
  KV_ASSERT_GUI_THREAD();
  updateIndicators();
  // The indicator made just now must sit in the panel before the first paint.
  layoutSubviews();
  useAnimation_ = animated;
  // With a grace time the HUD appears only if a task is still running when the timer fires
  // (handleGraceTimer checks taskInProgress_), so a show made without a task never appears.
  if (graceTime_ > 0) {
    graceTimer_.start(toMs(graceTime_));
    return;
  }
  updatePaintedArea();
  showUsingAnimation(animated);
}

void MBProgressHUD::handleGraceTimer() {
  KV_ASSERT_GUI_THREAD();
  if (!taskInProgress_) return;
  updatePaintedArea();
  showUsingAnimation(useAnimation_);
}

void MBProgressHUD::hide(bool animated) {
  KV_ASSERT_GUI_THREAD();
  useAnimation_ = animated;
  cancelDelayedPerforms();
  // Example: minShowTime_ 1.0 s and 0.3 s shown start a 700 ms timer, and the hide happens when it
  // fires. Without a recorded show start the hide is immediate.
  if (minShowTime_ > 0 && showStarted_) {
    const double shown = now() - *showStarted_;
    if (shown < minShowTime_) {
      minShowTimer_.start(toMs(minShowTime_ - shown));
      return;
    }
  }
  hideUsingAnimation(animated);
}

void MBProgressHUD::handleMinShowTimer() {
  KV_ASSERT_GUI_THREAD();
  hideUsingAnimation(useAnimation_);
}

void MBProgressHUD::hideAfterDelay(bool animated, double delay) {
  KV_ASSERT_GUI_THREAD();
  delayedAnimated_ = animated;
  // Restarting the single-shot timer replaces any delay still pending.
  delayTimer_.start(toMs(delay));
}

void MBProgressHUD::hideDelayed(bool animated) {
  cancelDelayedPerforms();
  // The delegate hears of it before the hide begins.
  delegate_.send([this](MBProgressHUDDelegate& d) { d.hudWasHiddenAfterDelay(this); });
  hide(animated);
}

void MBProgressHUD::showWhileExecuting(std::function<void()> method, bool animated) {
  KV_ASSERT_GUI_THREAD();
  methodForExecution_ = std::move(method);
  taskInProgress_ = true;
  // The thread owns its copy of the task and the HUD's mailbox; the clean-up runs only
  // while the HUD exists. The GUI thread never waits for a task: the thread is joined once
  // it has finished, or at the end of the application.
  const bool started = WorkerThreads::start([target = target_, method = methodForExecution_, this] {
    if (method) method();
    target->post([this] { cleanUp(); });
  });
  // If no thread could start, the task state is reset and the HUD is never shown.
  if (!started) {
    taskInProgress_ = false;
    methodForExecution_ = nullptr;
    return;
  }
  show(animated);
}

void MBProgressHUD::showAnimated(bool animated, std::function<void()> block, DispatchQueue* queue,
                                 std::function<void()> completionBlock) {
  KV_ASSERT_GUI_THREAD();
  taskInProgress_ = true;
  completionBlock_ = std::move(completionBlock);
  // The block is moved into the closure; the completion block runs later, from done().
  auto run = [target = target_, block = std::move(block), this] {
    if (block) block();
    target->post([this] { cleanUp(); });
  };
  if (queue != nullptr) {
    if (!queue->async(std::move(run))) {
      // A stopping queue refused the task: nothing will end it, so do not stay up.
      taskInProgress_ = false;
      useAnimation_ = false;
      hideUsingAnimation(false);
      return;
    }
  } else {
    // Without a queue the task goes to the global dispatcher, whose result is not checked.
    Dispatch::global(std::move(run));
  }
  show(animated);
}

// Ends the task state and hides with the last animation choice; a tap on a dismissible HUD comes
// here too.
void MBProgressHUD::cleanUp() {
  KV_ASSERT_GUI_THREAD();
  taskInProgress_ = false;
  methodForExecution_ = nullptr;
  hide(useAnimation_);
}

// The last step of every hide: alpha and scale are reset so that the next show starts clean. The
// completion is moved out first, so a completion that sets a new one is not cleared.
void MBProgressHUD::done() {
  KV_ASSERT_GUI_THREAD();
  isFinished_ = true;
  fadeHides_ = false;
  setAlpha(0);
  setScale(1);
  setHidden(true);
  auto completion = std::move(completionBlock_);
  completionBlock_ = nullptr;
  auto delegate = delegate_.get();
  if (removeFromSuperViewOnHide_ && parentWidget() != nullptr) {
    parentWidget()->removeEventFilter(this);
    setParent(nullptr);
    // Removed from its superview, nobody holds the view any more.
    deleteLater();
  }
  if (completion) completion();
  if (delegate) delegate->hudWasHidden(this);
}

void MBProgressHUD::showUsingAnimation(bool animated) {
  fade_.stop();
  fadeHides_ = false;
  setHidden(false);
  // Recorded for hide's minimum-show check; hideUsingAnimation clears it.
  showStarted_ = now();
  if (!animated) {
    setScale(1);
    setAlpha(1);
    return;
  }
  // An animated show starts from the current alpha, so a show that interrupts a hide resumes from
  // the alpha already reached.
  const qreal from = animationType_ == HudAnimationZoomFromLarge ? 1.5
                     : animationType_ == HudAnimationZoomFromSmall ? 0.5
                                                                    : 1.0;
  fade_.setStartValue(QPointF(alpha_, from));
  fade_.setEndValue(QPointF(1, 1));
  fade_.start();
}

void MBProgressHUD::hideUsingAnimation(bool animated) {
  cancelDelayedPerforms();
  const bool wasShown = showStarted_.has_value();
  showStarted_.reset();
  // A HUD that was never shown (grace timer still pending) hides at once, without animating.
  if (animated && wasShown) {
    // The mirror of the show's zoom: zoom-from-large shrinks to 0.5 and zoom-from-small grows to
    // 1.5. The fade stops at alpha 0.2, and done() then sets 0.
    const qreal to = animationType_ == HudAnimationZoomFromLarge ? 0.5
                     : animationType_ == HudAnimationZoomFromSmall ? 1.5
                                                                    : 1.0;
    fade_.stop();
    fadeHides_ = true;
    fade_.setStartValue(QPointF(alpha_, scale_));
    fade_.setEndValue(QPointF(0.2, to));
    fade_.start();
    return;
  }
  setAlpha(0);
  done();
}

void MBProgressHUD::finishAnimations() {
  if (fade_.state() != QAbstractAnimation::Running) return;
  // Jumping to the end emits finished, so a running hide reaches done() at once.
  fade_.setCurrentTime(fade_.duration());  // ends it and emits finished
}

// The value always reaches the effect, whose setters repaint nothing; only a real change asks for
// a repaint.
void MBProgressHUD::setAlpha(qreal a) {
  const bool changed = a != alpha_;
  alpha_ = a;
  if (auto* e = qobject_cast<HudEffect*>(graphicsEffect())) e->setOpacity(a);
  if (changed) updatePaintedArea();
}

void MBProgressHUD::setScale(qreal s) {
  const bool changed = s != scale_;
  scale_ = s;
  if (auto* e = qobject_cast<HudEffect*>(graphicsEffect())) e->setScale(s);
  if (changed) updatePaintedArea();
}

QRect MBProgressHUD::drawingArea() const {
  // A dimmed background draws a gradient over the whole HUD.
  if (dimBackground_) return rect();
  // The panel and whatever sits on it, with a pixel or two for antialiased edges.
  const QRectF area = Geometry::flipped(panelRect(), height()) | QRectF(childrenRect());
  return area.toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

QRect MBProgressHUD::paintedArea() const {
  // The drawing as far as the zoom takes it.
  QRectF area = drawingArea();
  // Only zooming in grows the drawing. With the centre at (200,150), an edge at x = 150 moves at
  // scale 1.5 to 200 + (150 - 200) * 1.5 = 125. Below scale 1 the drawing shrinks inside the
  // unscaled area.
  if (scale_ > 1) {
    const QPointF centre = QRectF(rect()).center();
    area = QRectF(centre + (area.topLeft() - centre) * scale_, centre + (area.bottomRight() - centre) * scale_);
  }
  return area.toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

void MBProgressHUD::updatePaintedArea() {
  // Only the area drawn now and the one drawn before need painting again: under a HUD
  // that covers a window, a full update would repaint the whole window at every frame of
  // a fade.
  const QRect area = paintedArea();
  // The union with the previous area clears what the last frame drew outside the new one.
  update(area | paintedArea_);
  paintedArea_ = area;
  // The effect gets the unscaled area, which HudEffect::setSourceArea expects at scale 1.
  if (auto* e = qobject_cast<HudEffect*>(graphicsEffect())) e->setSourceArea(drawingArea());
}

// ---- properties (any thread)

#define KV_HUD_ON_GUI_THREAD(call)                   \
  if (!Dispatch::isMainThread()) {                   \
    target_->post([this, v = value] { call(v); });   \
    return;                                          \
  }

void MBProgressHUD::setMode(int value) {
  // Off the GUI thread the call is posted with a copy of the value and returns; on it, the value
  // applies at once.
  KV_HUD_ON_GUI_THREAD(setMode)
  mode_ = value;
  updateIndicators();
  layoutSubviews();
}

void MBProgressHUD::setCustomView(QWidget* value) {
  // Asserts the GUI thread instead of posting itself there, unlike the setters around it.
  KV_ASSERT_GUI_THREAD();
  customView_ = value;
  updateIndicators();
  layoutSubviews();
}

void MBProgressHUD::setLabelText(const QString& value) {
  KV_HUD_ON_GUI_THREAD(setLabelText)
  labelText_ = value;
  updateLabelsAndLayout();
}

void MBProgressHUD::setDetailsLabelText(const QString& value) {
  KV_HUD_ON_GUI_THREAD(setDetailsLabelText)
  detailsLabelText_ = value;
  updateLabelsAndLayout();
}

void MBProgressHUD::setLabelFont(const Font& value) {
  KV_HUD_ON_GUI_THREAD(setLabelFont)
  labelFont_ = value;
  updateLabelsAndLayout();
}

void MBProgressHUD::setDetailsLabelFont(const Font& value) {
  KV_HUD_ON_GUI_THREAD(setDetailsLabelFont)
  detailsLabelFont_ = value;
  updateLabelsAndLayout();
}

void MBProgressHUD::setLabelColor(const QColor& value) {
  KV_HUD_ON_GUI_THREAD(setLabelColor)
  labelColor_ = value;
  updateLabelsAndLayout();
}

void MBProgressHUD::setDetailsLabelColor(const QColor& value) {
  KV_HUD_ON_GUI_THREAD(setDetailsLabelColor)
  detailsLabelColor_ = value;
  updateLabelsAndLayout();
}

void MBProgressHUD::setProgress(float value) {
  // The value is stored before any post, so each posted apply reads the latest value, not the one
  // it was posted with.
  progress_.store(value);
  auto apply = [this] {
    const float p = progress_.load();
    if (auto* round = qobject_cast<MBRoundProgressView*>(indicator_.data())) round->setProgress(p);
    if (auto* bar = qobject_cast<MBBarProgressView*>(indicator_.data())) bar->setProgress(p);
  };
  if (Dispatch::isMainThread())
    apply();
  else
    target_->post(apply);
}

void MBProgressHUD::updateLabelsAndLayout() {
  label_->setString(labelText_);
  label_->setFont(labelFont_);
  label_->setTextColor(labelColor_);
  detailsLabel_->setString(detailsLabelText_);
  detailsLabel_->setFont(detailsLabelFont_);
  detailsLabel_->setTextColor(detailsLabelColor_);
  layoutSubviews();
}

// ---- indicators and layout

void MBProgressHUD::updateIndicators() {
  KV_ASSERT_GUI_THREAD();
  // Swaps in a new indicator. A custom view is only hidden and unparented, never deleted; any
  // other old indicator is scheduled for deletion and unparented at once, so it leaves the layout
  // now.
  auto replace = [this](QWidget* w) {
    if (indicator_ && indicator_ != w) {
      if (indicator_ == customView_)
        indicator_->hide();
      else
        indicator_->deleteLater();
      indicator_->setParent(nullptr);
    }
    indicator_ = w;
    if (w != nullptr) {
      w->setParent(this);
      w->show();
    }
  };
  switch (mode_) {
    case HudModeSpinner:
      // An existing spinner is kept; only another indicator kind is replaced.
      if (!qobject_cast<YRKSpinningProgressIndicator*>(indicator_.data())) {
        auto* spin = new YRKSpinningProgressIndicator;
        spin->resize(Geometry::toIntSafe(spinsize_), Geometry::toIntSafe(spinsize_));
        spin->setColor(Qt::white);
        spin->setUsesThreadedAnimation(false);
        replace(spin);
        spin->startAnimation();
      }
      break;
    case HudModePie:
    case HudModeAnnular: {
      auto* round = qobject_cast<MBRoundProgressView*>(indicator_.data());
      if (round == nullptr) {
        round = new MBRoundProgressView;
        round->resize(Geometry::toIntSafe(spinsize_), Geometry::toIntSafe(spinsize_));
        replace(round);
      }
      if (mode_ == HudModeAnnular) round->setAnnular(true);
      break;
    }
    case HudModeBar: {
      // A new bar each time.
      if (indicator_) {
        QWidget* old = indicator_;
        indicator_ = nullptr;
        if (old == customView_) {
          old->hide();
          old->setParent(nullptr);
        } else {
          old->deleteLater();
          old->setParent(nullptr);
        }
      }
      replace(new MBBarProgressView);
      break;
    }
    case HudModeCustomView:
      if (customView_ != indicator_) replace(customView_);
      break;
    // Text mode removes the indicator entirely.
    case HudModeText: replace(nullptr); break;
    default: break;
  }
}

void MBProgressHUD::layoutSubviews() {
  // The HUD always covers its parent's whole rect.
  if (parentWidget() != nullptr && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
  HudLayoutInput in;
  in.bounds = QSizeF(width(), height());
  in.margin = margin_;
  in.indicator = indicator_ ? QSizeF(indicator_->size()) : QSizeF(0, 0);
  in.label = label_->lineSize();
  in.detailsLabel = detailsLabel_->lineSize();
  in.hasButton = mHasButton;
  in.xOffset = xOffset_;
  in.yOffset = yOffset_;
  in.square = square_;
  in.minSize = minSize_;
  // hudLayout returns frames in y-up coordinates; each one is flipped by the HUD's height before
  // it is placed.
  layout_ = hudLayout(in);
  size_ = layout_.size;
  const qreal H = height();
  auto place = [H](QWidget* w, const QRectF& f) {
    if (w == nullptr) return;
    w->setGeometry(Geometry::flipped(f, H).toAlignedRect());
  };
  // The indicator is only moved and keeps its own size.
  if (indicator_) indicator_->move(Geometry::flipped(layout_.indicatorFrame, H).toRect().topLeft());
  place(label_, layout_.labelFrame);
  place(detailsLabel_, layout_.detailsLabelFrame);
  updatePaintedArea();
}

QRectF MBProgressHUD::panelRect() const {
  return hudPanelRect(QSizeF(width(), height()), size_, xOffset_, yOffset_);
}

bool MBProgressHUD::event(QEvent* e) {
  // The resize filter moves from the old parent to the new one, so the HUD keeps following
  // whichever view holds it.
  if (e->type() == QEvent::ParentAboutToChange && parentWidget() != nullptr)
    parentWidget()->removeEventFilter(this);
  const bool r = QWidget::event(e);
  if (e->type() == QEvent::ParentChange) {
    if (parentWidget() != nullptr) parentWidget()->installEventFilter(this);
    layoutSubviews();
  }
  if (e->type() == QEvent::Resize) layoutSubviews();
  return r;
}

bool MBProgressHUD::eventFilter(QObject* watched, QEvent* e) {
  if (watched == parentWidget() && e->type() == QEvent::Resize) layoutSubviews();
  // The base result is returned, so the parent's resize is never swallowed.
  return QWidget::eventFilter(watched, e);
}

// ---- drawing and events

void MBProgressHUD::paintEvent(QPaintEvent*) {
  QPainter p(this);
  GraphicsContext ctx(p, height());
  const QSizeF B(width(), height());
  ctx.saveGraphicsState();
  if (dimBackground_) {
    drawRadialGradientExtended(ctx, QRectF(QPointF(0, 0), B), QPointF(B.width() / 2, B.height() / 2),
                               std::min(B.width(), B.height()), QColor(0, 0, 0, 0), QColor::fromRgbF(0, 0, 0, 0.75f));
  }
  // An explicit colour wins; otherwise black at opacity_, clamped to 0–1.
  ctx.setFillColor(color_.isValid() ? color_ : QColor::fromRgbF(0, 0, 0, std::clamp(opacity_, 0.0f, 1.0f)));
  const QRectF r = panelRect();
  const qreal cr = cornerRadius_;
  const qreal minX = r.left(), maxX = r.left() + r.width(), minY = r.top(), maxY = r.top() + r.height();
  BezierPath panel;
  // A rounded rectangle: four quarter arcs about corner centres inset by the radius, joined by
  // straight edges.
  panel.moveToPoint({minX + cr, minY});
  appendArc(panel, {maxX - cr, minY + cr}, cr, 270, 360, false);
  appendArc(panel, {maxX - cr, maxY - cr}, cr, 0, 90, false);
  appendArc(panel, {minX + cr, maxY - cr}, cr, 90, 180, false);
  appendArc(panel, {minX + cr, minY + cr}, cr, 180, 270, false);
  panel.closePath();
  ctx.fill(panel);
  ctx.restoreGraphicsState();
}

void MBProgressHUD::mousePressEvent(QMouseEvent* event) {
  // After done() presses pass through; until then they are accepted, so nothing under the HUD
  // receives them.
  if (isFinished_) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  // A dismissible HUD ends its task state and hides on a tap, then tells the delegate.
  if (dismissible_) {
    cleanUp();
    delegate_.send([this](MBProgressHUDDelegate& d) { d.hudWasTapped(this); });
  }
}
