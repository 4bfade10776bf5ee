/*
 * Tests the progress HUD: a table for the pure layout functions `hudLayout` and `hudPanelRect`,
 * grace and minimum-show timers fired by hand, and animations completed at once with
 * `finishAnimations`. They also cover indicator widgets kept or replaced as the mode changes,
 * progress posted from worker threads, static helpers that find and hide HUDs on a view, dismissal
 * by mouse, queued tasks, and button placement. Screen grabs check that animating and moving the
 * panel leave no stale pixels. `FakeClock` swaps the HUD's static clock for a hand-moved value so
 * timings are exact. `Recorder` logs delegate callbacks so their order can be compared.
 */
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include <atomic>
#include <thread>

#include "support/qt_test_support.h"
#include "ui/widgets/flat_button/sy_flat_button.h"
#include "ui/widgets/hud/mb_progress_hud.h"
#include "ui/widgets/progress/mb_bar_progress_view.h"
#include "ui/widgets/progress/mb_round_progress_view.h"
#include "ui/widgets/progress/yrk_spinning_progress_indicator.h"

namespace {

// A clock the test moves by hand.
struct FakeClock {
  // Seconds returned to the HUD; tests set it and add offsets to stand for elapsed time.
  double t = 100;
  FakeClock() {
    // The lambda captures `this`, so the FakeClock must outlive every HUD call that reads the
    // clock; tests declare it before the HUD.
    MBProgressHUD::setClock([this] { return t; });
  }
  // Drops the hook so nothing calls into a destroyed FakeClock after this test.
  ~FakeClock() { MBProgressHUD::setClock(nullptr); }
};

// Each callback appends one word, so a test compares the whole callback sequence as one list.
struct Recorder : MBProgressHUDDelegate {
  QStringList log;
  void hudWasHidden(MBProgressHUD*) override { log << "hidden"; }
  void hudWasHiddenAfterDelay(MBProgressHUD*) override { log << "afterDelay"; }
  void hudWasTapped(MBProgressHUD*) override { log << "tapped"; }
};

// Both are needed: a HUD waiting out its grace time is not hidden but has alpha 0.
bool visible(const MBProgressHUD& h) { return !h.isHidden() && h.alphaValue() == 1.0; }

}  // namespace

TEST(HudLayout, FramesAndPanelSizeTable) {
  struct Case {
    const char* name;
    HudLayoutInput in;
    QRectF indicator, label;
    QSizeF size;
  };
  auto input = [](QSizeF label, bool button, bool square = false) {
    HudLayoutInput in;
    in.bounds = {400, 300};
    in.indicator = {60, 60};
    in.label = label;
    in.hasButton = button;
    in.square = square;
    return in;
  };
  // Frames are y-up: the indicator sits 24 above the label (20 of label plus the 4 gap), e.g. 132
  // - 108. x centres in 400: (400 - 60) / 2 = 170 for the indicator and (400 - 110) / 2 = 145 for
  // the label.
  const Case cases[] = {
      // totalH = 60 + 20 + 4 + 40 = 124, base = round(176 / 2) + 20 = 108
      {"indicator and label", input({100, 20}, false), {170, 132, 60, 60}, {145, 108, 110, 20}, {150, 124}},
      // 40 taller: base = round(136 / 2) + 20 = 88; the stack sits 40 above it
      {"with a button", input({100, 20}, true), {170, 152, 60, 60}, {145, 128, 110, 20}, {150, 164}},
      // maxWidth = 400 - 80
      {"wide label is cut", input({1000, 20}, false), {170, 132, 60, 60}, {40, 108, 320, 20}, {360, 124}},
      // no label, no gap: totalH = 100, base = 100 + 20
      {"empty label", input({0, 0}, false), {170, 120, 60, 60}, {200, 120, 0, 0}, {100, 100}},
      {"square", input({100, 20}, false, true), {170, 132, 60, 60}, {145, 108, 110, 20}, {150, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HudLayout l = hudLayout(c.in);
    EXPECT_EQ(l.indicatorFrame, c.indicator);
    EXPECT_EQ(l.labelFrame, c.label);
    EXPECT_EQ(l.size, c.size);
  }
  HudLayoutInput offset = input({100, 20}, false);
  offset.xOffset = 10;
  offset.yOffset = 5;  // +y moves down
  EXPECT_EQ(hudLayout(offset).indicatorFrame, QRectF(180, 127, 60, 60));
  // x = (400 - 150) / 2 + 10 = 135; y = (300 - 124) / 2 - 5 = 83, since in y-down screen terms a
  // positive offset moves the panel down.
  EXPECT_EQ(hudPanelRect({400, 300}, {150, 124}, 10, 5), QRectF(135, 83, 150, 124));
  HudLayoutInput small = input({100, 20}, false);
  small.minSize = {200, 10};
  // Each side is raised separately: width 150 grows to 200, while height 124 already exceeds 10
  // and stays.
  EXPECT_EQ(hudLayout(small).size, QSizeF(200, 124));
}

TEST(Hud, GraceTimeWithoutATaskNeverShows) {
  QWidget view;
  view.resize(300, 200);
  MBProgressHUD* hud = new MBProgressHUD(&view);
  hud->setParent(&view);
  // Seconds; the timer interval is in milliseconds, hence 1000 below.
  hud->setGraceTime(1.0f);
  hud->show(false);
  EXPECT_TRUE(hud->graceTimer().isActive());
  EXPECT_EQ(hud->graceTimer().interval(), 1000);
  EXPECT_EQ(hud->alphaValue(), 0.0);
  // Firing the grace timer with no task in progress shows nothing and records no show start.
  hud->handleGraceTimer();
  EXPECT_EQ(hud->alphaValue(), 0.0);
  EXPECT_FALSE(hud->showStarted().has_value());
  // With a task in progress the grace timer shows it.
  hud->setTaskInProgress(true);
  hud->handleGraceTimer();
  EXPECT_TRUE(visible(*hud));
  // An already visible HUD stays visible through another graced show.
  hud->setTaskInProgress(false);
  hud->show(false);
  hud->handleGraceTimer();
  EXPECT_TRUE(visible(*hud));
}

TEST(Hud, MinimumShowTimeDelaysAnEarlyHide) {
  FakeClock clock;
  QWidget view;
  view.resize(300, 200);
  auto rec = std::make_shared<Recorder>();
  for (double hideAt : {0.5, 3.0}) {
    SCOPED_TRACE(hideAt);
    MBProgressHUD hud(&view);
    hud.setDelegate(rec);
    // One recorder serves both HUDs, so its log is cleared per pass.
    rec->log.clear();
    hud.setMinShowTime(2.0f);
    // The clock is reset each pass so both shows start at 100.
    clock.t = 100;
    hud.show(false);
    EXPECT_TRUE(visible(hud));
    clock.t = 100 + hideAt;
    hud.hide(false);
    if (hideAt < 2.0) {
      // Shown at 100, hidden at 100.5 with a 2 s minimum: the remaining 2 - 0.5 = 1.5 s becomes a
      // 1500 ms timer and the HUD stays up until it fires.
      EXPECT_TRUE(hud.minShowTimer().isActive());
      EXPECT_EQ(hud.minShowTimer().interval(), 1500);
      EXPECT_TRUE(visible(hud));
      hud.handleMinShowTimer();
    }
    EXPECT_TRUE(hud.isHidden());
    EXPECT_TRUE(hud.isFinished());
    // Delayed or immediate, the delegate hears "hidden" exactly once.
    EXPECT_EQ(rec->log, QStringList({"hidden"}));
  }
}

TEST(Hud, AnimatedHideFadesToPointTwoThenIsDone) {
  QWidget view;
  view.resize(300, 200);
  MBProgressHUD hud(&view);
  int completions = 0;
  hud.setCompletionBlock([&] { ++completions; });
  hud.show(true);
  EXPECT_TRUE(hud.isAnimating());
  // Completes running animations synchronously, so no event loop is needed.
  hud.finishAnimations();
  EXPECT_EQ(hud.alphaValue(), 1.0);
  hud.hide(true);
  EXPECT_TRUE(hud.isAnimating());
  // An animated hide keeps the widget shown until the fade ends.
  EXPECT_FALSE(hud.isHidden());
  hud.finishAnimations();
  EXPECT_EQ(hud.alphaValue(), 0.0);
  EXPECT_TRUE(hud.isHidden());
  EXPECT_EQ(completions, 1);
  // Shown again and hidden: the completion block ran once and was cleared.
  hud.show(false);
  hud.hide(true);
  hud.finishAnimations();
  EXPECT_EQ(completions, 1);
}

TEST(Hud, HideOfANeverShownHudIsDoneAtOnce) {
  QWidget view;
  MBProgressHUD hud(&view);
  // With a grace time, `show(true)` only arms the timer, so the HUD never appears and the hide has
  // nothing to animate.
  hud.setGraceTime(1);
  hud.show(true);
  hud.hide(true);
  EXPECT_FALSE(hud.isAnimating());
  EXPECT_TRUE(hud.isFinished());
}

TEST(Hud, ZoomAnimationsScaleThePanel) {
  QWidget view;
  MBProgressHUD hud(&view);
  hud.setAnimationType(HudAnimationZoomFromLarge);
  hud.show(true);
  // Zoom from large starts at 1.5 and settles at 1.0.
  EXPECT_EQ(hud.currentScale(), 1.5);
  hud.finishAnimations();
  EXPECT_EQ(hud.currentScale(), 1.0);
}

TEST(Hud, ModesCreateOrKeepTheirIndicators) {
  QWidget view;
  view.resize(300, 200);
  MBProgressHUD hud(&view);
  // The default mode yields a 60 x 60 spinner, animated on the GUI thread.
  hud.updateIndicators();
  auto* spinner = qobject_cast<YRKSpinningProgressIndicator*>(hud.indicator());
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(spinner->size(), QSize(60, 60));
  EXPECT_FALSE(spinner->usesThreadedAnimation());
  EXPECT_TRUE(spinner->isAnimating());
  hud.setMode(HudModeSpinner);
  EXPECT_EQ(hud.indicator(), spinner);
  hud.setProgress(0.5f);  // no effect on a spinner
  hud.setMode(HudModeBar);
  QWidget* bar = hud.indicator();
  ASSERT_NE(qobject_cast<MBBarProgressView*>(bar), nullptr);
  // Unlike the spinner and the round view, re-selecting bar mode swaps in a new bar widget.
  hud.setMode(HudModeBar);
  EXPECT_NE(hud.indicator(), bar);
  hud.setMode(HudModeAnnular);
  auto* round = qobject_cast<MBRoundProgressView*>(hud.indicator());
  ASSERT_NE(round, nullptr);
  EXPECT_TRUE(round->isAnnular());
  hud.setMode(HudModePie);
  EXPECT_EQ(hud.indicator(), round);
  EXPECT_TRUE(round->isAnnular());  // kept
  hud.setProgress(0.25f);
  EXPECT_EQ(round->progress(), 0.25f);
  QWidget custom;
  hud.setCustomView(&custom);
  hud.setMode(HudModeCustomView);
  EXPECT_EQ(hud.indicator(), &custom);
  // Text mode has no indicator, and the custom view is detached from the HUD.
  hud.setMode(HudModeText);
  EXPECT_EQ(hud.indicator(), nullptr);
  EXPECT_EQ(custom.parentWidget(), nullptr);
}

TEST(Hud, ProgressFromAWorkerReachesTheIndicatorAndNothingAfterTheHudIsGone) {
  QWidget view;
  auto* hud = new MBProgressHUD(&view);
  hud->setMode(HudModeBar);
  auto* bar = qobject_cast<MBBarProgressView*>(hud->indicator());
  // Setters called off the GUI thread; `waitUntil` runs the loop until the queued updates land.
  std::thread([&] {
    hud->setProgress(0.6f);
    hud->setLabelText("60%");
  }).join();
  EXPECT_TRUE(kvtest::waitUntil([&] { return bar->progress() == 0.6f && hud->labelText() == "60%"; }));
  // The worker keeps the HUD's target; the HUD goes first.
  auto target = hud->guiTarget();
  std::thread([&] { hud->setProgress(0.7f); }).join();  // queued, not yet run
  delete hud;
  std::atomic<bool> posted{true};
  std::thread([&] { posted = target->post([] { ADD_FAILURE() << "ran on a gone HUD"; }); }).join();
  // After the HUD is deleted, `post` refuses work and the lambda never runs.
  EXPECT_FALSE(posted.load());
  // Gives anything queued before the delete, such as the 0.7 progress, its chance to run while the
  // HUD is gone.
  QCoreApplication::processEvents();
}

TEST(Hud, ClassHelpersFindAndHideTheTopmostHud) {
  QWidget view;
  view.resize(300, 200);
  // With no HUD on the view, there is nothing to hide.
  EXPECT_FALSE(MBProgressHUD::hideHUDForView(&view, false));
  QPointer<MBProgressHUD> first = MBProgressHUD::showHUDAddedTo(&view, false);
  QPointer<MBProgressHUD> second = MBProgressHUD::showHUDAddedTo(&view, false);
  // A HUD covers the whole view it is added to.
  EXPECT_EQ(second->geometry(), view.rect());
  // The most recently added HUD is the one returned.
  EXPECT_EQ(MBProgressHUD::HUDForView(&view), second);
  EXPECT_EQ(MBProgressHUD::allHUDsForView(&view), (QList<MBProgressHUD*>{first, second}));
  EXPECT_TRUE(MBProgressHUD::hideHUDForView(&view, false));
  EXPECT_EQ(MBProgressHUD::allHUDsForView(&view), (QList<MBProgressHUD*>{first}));
  // Deleted later: outside an event loop deferred deletes run only when sent.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
  // Returns how many HUDs it hid; only `first` is left.
  EXPECT_EQ(MBProgressHUD::hideAllHUDsForView(&view, false), 1);
}

TEST(Hud, MouseDownIsSwallowedUnlessDismissible) {
  QWidget view;
  view.resize(300, 200);
  auto rec = std::make_shared<Recorder>();
  MBProgressHUD* hud = MBProgressHUD::showHUDAddedTo(&view, false);
  hud->setDelegate(rec);
  view.show();
  // Not dismissible: the click is swallowed and the HUD stays.
  QTest::mouseClick(hud, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(visible(*hud));
  hud->setDismissible(true);
  QTest::mouseClick(hud, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(hud->isFinished());
  // The hide is reported before the tap.
  EXPECT_EQ(rec->log, QStringList({"hidden", "tapped"}));
}

TEST(Hud, TaskOnAQueueHidesTheHudWhenItEnds) {
  QWidget view;
  view.resize(300, 200);
  MBProgressHUD hud(&view);
  std::atomic<bool> ran{false};
  bool completed = false;
  // The block runs away from the calling thread; the HUD hides when it ends, then the completion
  // runs.
  hud.showAnimated(false, [&] { ran = true; }, nullptr, [&] { completed = true; });
  EXPECT_TRUE(hud.taskInProgress());
  EXPECT_TRUE(kvtest::waitUntil([&] { return hud.isFinished(); }));
  EXPECT_TRUE(ran.load());
  EXPECT_TRUE(completed);
  EXPECT_FALSE(hud.taskInProgress());
  // The same HUD can run a second task after finishing the first.
  hud.showWhileExecuting([&] { ran = false; }, false);
  EXPECT_TRUE(kvtest::waitUntil([&] { return !ran.load() && hud.isHidden(); }));
}

TEST(Hud, HideAfterDelayTellsTheDelegateFirst) {
  QWidget view;
  MBProgressHUD hud(&view);
  auto rec = std::make_shared<Recorder>();
  hud.setDelegate(rec);
  hud.show(false);
  // The delay is in seconds.
  hud.hideAfterDelay(false, 0.01);
  EXPECT_TRUE(kvtest::waitUntil([&] { return hud.isFinished(); }));
  EXPECT_EQ(rec->log, QStringList({"afterDelay", "hidden"}));
}

TEST(Hud, ButtonIsPlacedOnceBelowTheCentre) {
  QWidget view;
  view.resize(300, 200);
  MBProgressHUD* hud = MBProgressHUD::showHUDAddedTo(&view, false);
  int clicks = 0;
  hud->setupButton("Cancel", [&] { ++clicks; });
  // y-up origin ((300 - 80) / 2, 100 - 50) -> y-down top 200 - 50 - 36
  EXPECT_EQ(hud->button()->geometry(), QRect(110, 114, 80, 36));
  hud->button()->mouseDown();
  EXPECT_EQ(clicks, 1);
  // With no label the panel is 100 tall (as in the empty-label layout row); the button adds 40.
  EXPECT_EQ(hud->size().height(), 60 + 40 + 40);
}

TEST(Hud, ShowLaysOutTheIndicatorItJustMade) {
  QWidget view;
  view.resize(300, 200);
  MBProgressHUD* hud = MBProgressHUD::showHUDAddedTo(&view, false);
  ASSERT_NE(hud->indicator(), nullptr);
  // The spinner sits centred across the panel, not at the HUD's top-left corner.
  const QRect r = hud->indicator()->geometry();
  // Two pixels of slack for rounding of the centred frame.
  EXPECT_NEAR(r.center().x(), hud->width() / 2, 2);
  EXPECT_GT(r.top(), 0);
}

namespace {

// What the window system shows of a window: its backing store, stale pixels included.
QImage onScreen(QWidget& window) {
  // The second pass delivers events posted while handling the first, such as paints, before the
  // grab.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  // One format so pixels compare directly with the background grab.
  return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of `image` outside `keep` that differ from `background`.
int changedOutside(const QImage& image, const QImage& background, const QRect& keep) {
  // An empty `keep` contains no point, so every changed pixel counts.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!keep.contains(x, y) && image.pixel(x, y) != background.pixel(x, y)) ++n;
  return n;
}

}  // namespace

TEST(Hud, FadesAndZoomsOverAWindowLeaveNothingBehind) {
  // The HUD repaints only where it draws: a zoom that ends smaller, a move of the panel and
  // the final hide must still leave the window beneath as it was.
  for (int type : {HudAnimationFade, HudAnimationZoomFromLarge, HudAnimationZoomFromSmall}) {
    SCOPED_TRACE(type);
    QWidget window;
    window.resize(420, 300);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(40, 160, 90));
    window.setPalette(palette);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage background = onScreen(window);

    // Shown and hidden at once first, so the animated show below starts from a hidden HUD.
    MBProgressHUD* hud = MBProgressHUD::showHUDAddedTo(&window, false);
    hud->hide(false);
    hud->setAnimationType(type);
    hud->setLabelText(QStringLiteral("Waiting"));
    hud->show(true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !hud->isAnimating(); }));
    QImage shown = onScreen(window);
    const QRect panel = hud->panelRect().toAlignedRect();
    // `panelRect` is y-up; the grab is y-down, so top = height - bottom - 1.
    const QRect drawn(panel.x(), hud->height() - panel.bottom() - 1, panel.width(), panel.height());
    // One pixel of margin for antialiased edges.
    EXPECT_EQ(changedOutside(shown, background, drawn.adjusted(-1, -1, 1, 1)), 0);
    // The panel did draw something.
    EXPECT_GT(changedOutside(shown, background, QRect()), 0);

    // The panel moves: where it was is the window again.
    hud->setYOffset(60);
    shown = onScreen(window);
    EXPECT_EQ(changedOutside(shown, background, drawn.translated(0, 60).adjusted(-1, -1, 1, 1)), 0);

    hud->hide(true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return hud->isHidden(); }));
    // After the hide the window is exactly its background again.
    EXPECT_EQ(changedOutside(onScreen(window), background, QRect()), 0);
  }
}
