/*
 * Tests Command::runCommands, which runs a list of CommandBlock steps one after another on a
 * worker (or a given queue) and reports a single result through a return block on the GUI thread,
 * with a progress HUD over the front window. In most tests the steps block at Latch objects that
 * the test opens at chosen moments. Meanwhile the test polls with kvtest::waitUntil for the
 * Outcome flag, the HUD's alpha and label, and whether its QPointer has gone null. The fixture's
 * TearDown opens every latch handed out and waits until no command is current, so a failed test
 * leaves no step blocked for the next one. The exit scenarios check that a quit waits, within a
 * bound, for a running step and never runs its return block.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "model/command_runner.h"
#include "model/model_events.h"
#include "model_test_support.h"
#include "platform/dispatch.h"
#include "platform/dispatch_queue.h"
#include "platform/window_registry.h"
#include "support/qt_test_support.h"
#include "ui/widgets/alert/kl_alert.h"
#include "ui/widgets/hud/mb_progress_hud.h"
#include "ui/widgets/hud/text_view.h"

using modeltest::Latch;

namespace {

// What a run reported, and where.
struct Outcome {
  // Stored last by the return block, so a test that has seen it true may read the other fields.
  std::atomic<bool> done{false};
  int32_t result = 0;
  // Where the return block ran; every test that checks it expects the GUI thread.
  bool onGuiThread = false;
  // Counts return-block calls; a run must report exactly once.
  int calls = 0;
};

// The block owns a share of the outcome, so the outcome stays alive even if the block runs after
// the test's local pointer has gone.
Command::ReturnBlock recordInto(const std::shared_ptr<Outcome>& outcome) {
  return [outcome](int32_t result) {
    outcome->result = result;
    outcome->onGuiThread = Dispatch::isMainThread();
    ++outcome->calls;
    outcome->done = true;
  };
}

// Each test gets a shown, registered main window for the HUD to cover, and a long grace time that
// tests shorten when they need the HUD visible.
class CommandRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The grace time is a setting shared by every run, so it is saved here and restored in
    // TearDown.
    savedGrace_ = Command::graceTime();
    // Long enough that no HUD appears unless a test shortens it.
    Command::setGraceTime(600);
    // The filled, coloured window and its label give the snapshots something behind the HUD.
    mainWindow_ = std::make_unique<QWidget>();
    mainWindow_->resize(480, 320);
    QPalette pal = mainWindow_->palette();
    pal.setColor(QPalette::Window, QColor(0x3C, 0x4A, 0x5A));
    mainWindow_->setPalette(pal);
    mainWindow_->setAutoFillBackground(true);
    auto* label = new QLabel("Thumbnails and the still image", mainWindow_.get());
    label->move(20, 20);
    // Registering the window and bringing it to front makes it the window the runner puts its HUD
    // on.
    WindowRegistry::registerWindow(mainWindow_.get());
    mainWindow_->show();
    WindowRegistry::bringToFront(mainWindow_.get());
  }

  void TearDown() override {
    // Opening every latch lets any still-blocked step end; without this the wait below would time
    // out and a worker would stay blocked into the next test.
    for (auto& latch : latches_) latch->open();
    EXPECT_TRUE(kvtest::waitUntil([] { return Command::currentCommand() == nullptr; }));
    Command::setGraceTime(savedGrace_);
  }

  // Latches made here are kept, so TearDown can open them even when an assertion returns early.
  std::shared_ptr<Latch> newLatch() {
    latches_.push_back(std::make_shared<Latch>());
    return latches_.back();
  }

  // A step that waits at the latch, then answers result.
  CommandBlock waitingStep(const std::shared_ptr<Latch>& latch, int32_t result, const QString& title = QString()) {
    // The step holds the latch by shared pointer, so the latch lives as long as the step does.
    return CommandBlock([latch, result] {
      latch->wait();
      return result;
    }, title);
  }

  QWidget* mainWindow() { return mainWindow_.get(); }

 private:
  double savedGrace_ = 1.0;
  std::unique_ptr<QWidget> mainWindow_;
  std::vector<std::shared_ptr<Latch>> latches_;
};

}  // namespace

// Traces: {0x2001, -1, 0x2001} stops after the second call with -1 and never runs the third; an
// empty list runs nothing and reports -1; {0, 0, 3} runs all three, since zero is not negative,
// and reports the last step's 3.
TEST_F(CommandRunnerTest, StepsRunInOrderOnOneWorkerAndANegativeResultEndsTheRun) {
  struct Case {
    std::vector<int32_t> results;
    int expectedCalls;
    int32_t expectedResult;
  };
  const Case cases[] = {
      {{0x2001, -1, 0x2001}, 2, -1},
      {{}, 0, -1},
      {{5}, 1, 5},
      {{0x2001, 0x2001}, 2, 0x2001},
      {{-7, 1}, 1, -7},
      {{0, 0, 3}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "steps " << c.results.size() << " expect " << c.expectedResult);
    auto outcome = std::make_shared<Outcome>();
    auto calls = std::make_shared<std::vector<int>>();
    auto threads = std::make_shared<std::vector<std::thread::id>>();
    std::atomic<bool> anyOnGui{false};
    Command::Commands steps;
    for (size_t i = 0; i < c.results.size(); ++i)
      steps.emplace_back([=, &anyOnGui] {
        calls->push_back(static_cast<int>(i));
        threads->push_back(std::this_thread::get_id());
        if (Dispatch::isMainThread()) anyOnGui = true;
        return c.results[i];
      }, "Step");
    Command::runCommands(std::move(steps), recordInto(outcome));
    ASSERT_TRUE(kvtest::waitUntil([&] { return outcome->done.load(); }));
    EXPECT_EQ(outcome->result, c.expectedResult);
    EXPECT_TRUE(outcome->onGuiThread);
    EXPECT_EQ(outcome->calls, 1);
    std::vector<int> inOrder;
    for (int i = 0; i < c.expectedCalls; ++i) inOrder.push_back(i);
    EXPECT_EQ(*calls, inOrder);
    EXPECT_FALSE(anyOnGui.load());
    // Every step ran on the same thread as the first.
    for (const std::thread::id& id : *threads) EXPECT_EQ(id, threads->front());
  }
}

// A null block and a throwing block both end the run with -1 at the second step, so the third
// step's flag stays false.
TEST_F(CommandRunnerTest, AStepWithoutABlockOrThatThrowsFailsTheRun) {
  struct Case {
    const char* name;
    CommandBlock failing;
  };
  const Case cases[] = {
      {"no block", CommandBlock(nullptr, "Broken")},
      {"throws", CommandBlock([]() -> int32_t { throw std::runtime_error("disk gone"); }, "Throws")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = std::make_shared<Outcome>();
    auto later = std::make_shared<std::atomic<bool>>(false);
    Command::runCommands({CommandBlock([] { return 0x2001; }, "First"), c.failing,
                          CommandBlock([later] { *later = true; return 0x2001; }, "Later")},
                         recordInto(outcome));
    ASSERT_TRUE(kvtest::waitUntil([&] { return outcome->done.load(); }));
    EXPECT_EQ(outcome->result, -1);
    EXPECT_FALSE(later->load());
  }
}

// Of these results, only 0xFF0E posts the event. 0xFF0F checks a near value, and 0x1FF0E checks
// that the match uses all 32 bits, because its low 16 bits equal 0xFF0E.
TEST_F(CommandRunnerTest, OnlyAConnectionFailurePostsConnectionFailureBeforeTheReturnBlock) {
  for (int32_t result : {0xFF0E, 0x2001, -1, 0xFF0F, 0x1FF0E}) {
    SCOPED_TRACE(result);
    QObject owner;
    std::vector<std::string> events;
    uint16_t posted = 0;
    // The event is expected on the GUI thread and recorded before the return block's entry in the
    // same vector, which fixes their order.
    observeConnectionFailure(&owner, [&](const ConnectionFailureEvent& e) {
      events.push_back(Dispatch::isMainThread() ? "posted on gui" : "posted elsewhere");
      posted = e.result;
    });
    std::atomic<bool> done{false};
    Command::runCommands({CommandBlock([result] { return result; }, "Connecting")}, [&](int32_t) {
      events.push_back("return block");
      done = true;
    });
    ASSERT_TRUE(kvtest::waitUntil([&] { return done.load(); }));
    if (result == 0xFF0E) {
      EXPECT_EQ(events, (std::vector<std::string>{"posted on gui", "return block"}));
      EXPECT_EQ(posted, 0xFF0E);
    } else {
      EXPECT_EQ(events, std::vector<std::string>{"return block"});
    }
  }
}

// With the grace time at 600, both runs end long before the HUD may appear.
TEST_F(CommandRunnerTest, ARunThatEndsWithinTheGraceTimeNeverShowsItsHud) {
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty run" : "one quick step");
    auto outcome = std::make_shared<Outcome>();
    Command::Commands steps;
    if (!empty) steps.emplace_back([] { return 0x2001; }, "Quick");
    Command::runCommands(std::move(steps), recordInto(outcome));
    // The HUD is made at once (invisible until the grace time has passed) ...
    QPointer<MBProgressHUD> hud = MBProgressHUD::HUDForView(mainWindow());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), empty ? "" : "Quick");
    // The HUD may vanish between polls, so its highest alpha and whether a show ever started are
    // sampled on every poll while it exists.
    qreal mostAlpha = 0;
    bool everShown = false;
    ASSERT_TRUE(kvtest::waitUntil([&] {
      if (hud) {
        mostAlpha = std::max(mostAlpha, hud->alphaValue());
        everShown = everShown || hud->showStarted().has_value();
      }
      return outcome->done.load() && hud.isNull();
    }));
    // ... and removed with the run, never having appeared.
    EXPECT_EQ(mostAlpha, 0);
    EXPECT_FALSE(everShown);
    // An empty run reports -1, as in the first test.
    EXPECT_EQ(outcome->result, empty ? -1 : 0x2001);
  }
}

TEST_F(CommandRunnerTest, ALongRunShowsItsHudWhileTheGuiThreadRunsAndStepsRelabelIt) {
  // A 20 ms grace time lets the HUD appear while the first step is still blocked.
  Command::setGraceTime(0.02);
  auto first = newLatch(), second = newLatch();
  auto outcome = std::make_shared<Outcome>();
  Command::runCommands({CommandBlock([first] {
                          first->wait();
                          // Called on the worker; the HUD is still relabelled, as the wait below
                          // shows, although the HUD lives on the GUI thread.
                          Command::changeWaitDialog("Loading thumbnails");  // from the worker
                          return 0x2001;
                        }, "Loading session"),
                        waitingStep(second, 0x2001, "Not shown: only the first title labels the HUD")},
                       recordInto(outcome));
  QPointer<MBProgressHUD> hud = MBProgressHUD::HUDForView(mainWindow());
  ASSERT_TRUE(hud);
  // The HUD belongs to the GUI thread even though the steps run elsewhere.
  EXPECT_EQ(hud->thread(), mainWindow()->thread());
  // The step blocks; the GUI thread goes on (the grace timer fires, the fade runs).
  ASSERT_TRUE(kvtest::waitUntil([&] { return hud->alphaValue() == 1 && !hud->isAnimating(); }));
  EXPECT_TRUE(first->waiting());
  EXPECT_EQ(hud->labelText(), "Loading session");
  ASSERT_NE(hud->indicator(), nullptr);  // the spinner sits centred in the panel, above the label
  // The spinner's centre lies within 2 pixels of the window's horizontal centre.
  EXPECT_NEAR(hud->indicator()->geometry().center().x(), mainWindow()->width() / 2, 2);
  EXPECT_LT(hud->indicator()->geometry().bottom(), hud->label()->geometry().top());
  EXPECT_EQ(Command::currentCommand()->waitView(), hud.data());
  modeltest::snapshot(mainWindow(), "command_hud");

  first->open();
  ASSERT_TRUE(kvtest::waitUntil([&] { return hud->labelText() == "Loading thumbnails"; }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return second->waiting(); }));
  // The second step still waits, so the run has not reported.
  EXPECT_FALSE(outcome->done.load());
  modeltest::snapshot(mainWindow(), "command_hud_relabelled");

  second->open();
  ASSERT_TRUE(kvtest::waitUntil([&] { return outcome->done.load() && hud.isNull(); }));
  EXPECT_EQ(outcome->result, 0x2001);
  EXPECT_EQ(Command::currentCommand(), nullptr);
}

// A step's wait on the save folder that outlasts the grace time takes the run's HUD off the
// window at once and tells the step's block, once, on the GUI thread; one the folder answers
// within it leaves the HUD as any run's, shown until the run ends.
TEST_F(CommandRunnerTest, AWaitOnTheSaveFolderPastTheGraceTimeLetsTheWindowGoAndIsToldOnce) {
  // A 0.2 s grace time: short enough for the blocked case to pass it, and long enough that the
  // quick case clears its folder wait well inside it.
  Command::setGraceTime(0.2);
  for (const bool outlasts : {true, false}) {
    SCOPED_TRACE(outlasts ? "the folder does not answer" : "the folder answers at once");
    auto inFolder = newLatch(), after = newLatch();
    auto outcome = std::make_shared<Outcome>();
    auto told = std::make_shared<int>(0);
    // Starts true and is ANDed on every call, so one call off the GUI thread turns it false.
    auto toldOnGui = std::make_shared<bool>(true);
    Command::runCommands({CommandBlock(
                             [inFolder, after, outlasts] {
                               // Marks the step as waiting on the save folder; clearing it at
                               // once, as the quick case does, keeps the HUD on the ordinary path.
                               Command::stepWaitsOnSaveFolder(true);
                               if (outlasts) inFolder->wait();
                               Command::stepWaitsOnSaveFolder(false);
                               after->wait();  // the rest of the step: the device, say
                               return 0x2001;
                             },
                             "Downloading", [told, toldOnGui] {
                               ++*told;
                               *toldOnGui = *toldOnGui && Dispatch::isMainThread();
                             })},
                         recordInto(outcome));
    QPointer<MBProgressHUD> hud = MBProgressHUD::HUDForView(mainWindow());
    ASSERT_TRUE(hud);
    if (outlasts) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return hud.isNull(); })) << "the HUD stayed over the window";
      EXPECT_TRUE(inFolder->waiting());
      EXPECT_EQ(*told, 1);
      EXPECT_TRUE(*toldOnGui);
      // Once the folder wait ends, the step goes on to wait at the second latch.
      inFolder->open();
    } else {
      // Shown whole after its grace time and fade, which the folder's timer ends well before.
      ASSERT_TRUE(kvtest::waitUntil([&] { return hud && hud->alphaValue() == 1 && !hud->isAnimating(); }));
      EXPECT_TRUE(after->waiting());
      EXPECT_EQ(*told, 0);
      // The kept HUD is still the current run's wait view.
      EXPECT_EQ(Command::currentCommand()->waitView(), hud.data());
    }
    after->open();
    ASSERT_TRUE(kvtest::waitUntil([&] { return outcome->done.load() && hud.isNull(); }));
    EXPECT_EQ(outcome->result, 0x2001);
    EXPECT_EQ(*told, outlasts ? 1 : 0);
  }
}

TEST_F(CommandRunnerTest, TheHudCoversTheWindowBehindAnAlertOrPopoverInFront) {
  enum class Front { alert, popover, alertAlone };
  for (Front front : {Front::alert, Front::popover, Front::alertAlone}) {
    SCOPED_TRACE(static_cast<int>(front));
    // Shown again at the top of each pass, because the alertAlone pass hides it.
    mainWindow()->show();
    WindowRegistry::bringToFront(mainWindow());
    std::shared_ptr<KL_Alert> alert;
    std::unique_ptr<QWidget> popover;
    QWidget* frontWindow = nullptr;
    if (front == Front::popover) {
      popover = std::make_unique<QWidget>();
      popover->resize(120, 80);
      WindowRegistry::registerWindow(popover.get(), WindowRegistry::Kind::Popover);
      popover->show();
      WindowRegistry::bringToFront(popover.get());
      frontWindow = popover.get();
    } else {
      alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
      alert->showNonModal();
      frontWindow = alert->window();
      // With the main window hidden, the alert is the only window left to cover.
      if (front == Front::alertAlone) mainWindow()->hide();
    }
    ASSERT_EQ(WindowRegistry::frontWindow(), frontWindow);
    auto latch = newLatch();
    auto outcome = std::make_shared<Outcome>();
    Command::runCommands({waitingStep(latch, 0x2001, "Downloading")}, recordInto(outcome));
    // The HUD goes on the main window behind an alert or popover, and on the alert only when it
    // stands alone.
    QWidget* expected = front == Front::alertAlone ? frontWindow : mainWindow();
    QWidget* other = front == Front::alertAlone ? mainWindow() : frontWindow;
    EXPECT_NE(MBProgressHUD::HUDForView(expected), nullptr);
    EXPECT_EQ(MBProgressHUD::HUDForView(other), nullptr);
    latch->open();
    ASSERT_TRUE(kvtest::waitUntil([&] { return outcome->done.load(); }));
    if (alert) alert->close();
  }
}

TEST_F(CommandRunnerTest, ARunStartedFromAWorkerBehavesLikeOneStartedOnTheGuiThread) {
  auto latch = newLatch();
  auto outcome = std::make_shared<Outcome>();
  std::atomic<bool> startReturned{false};
  std::thread starter([&] {
    Command::runCommands({waitingStep(latch, 0x2001, "Connecting")}, recordInto(outcome));
    // The first wait needs startReturned true while the latch still holds the step, which shows
    // the start did not wait for the step.
    startReturned = true;  // while the step still waits: the start does not wait for steps
  });
  ASSERT_TRUE(kvtest::waitUntil([&] { return startReturned.load() && latch->waiting(); }));
  starter.join();
  MBProgressHUD* hud = MBProgressHUD::HUDForView(mainWindow());
  ASSERT_NE(hud, nullptr);
  // The HUD is made on the GUI thread, not on the starting worker.
  EXPECT_EQ(hud->thread(), mainWindow()->thread());
  EXPECT_EQ(hud->labelText(), "Connecting");
  latch->open();
  ASSERT_TRUE(kvtest::waitUntil([&] { return outcome->done.load(); }));
  EXPECT_TRUE(outcome->onGuiThread);
  EXPECT_EQ(outcome->result, 0x2001);
}

TEST_F(CommandRunnerTest, StepsRunOnAGivenQueueAndAQueueThatRefusesEndsTheRun) {
  DispatchQueue queue("com.korvalume.test.commands");
  auto outcome = std::make_shared<Outcome>();
  std::atomic<bool> onQueue{false};
  Command::runCommands({CommandBlock([&] {
                         onQueue = queue.isCurrent();
                         return 0x2001;
                       }, "On a queue")},
                       recordInto(outcome), mainWindow(), &queue);
  ASSERT_TRUE(kvtest::waitUntil([&] { return outcome->done.load(); }));
  EXPECT_TRUE(onQueue.load());
  EXPECT_EQ(outcome->result, 0x2001);

  // A stopped queue refuses work: the run reports -1, its step never runs, and its HUD is still
  // removed.
  queue.stop();
  auto refused = std::make_shared<Outcome>();
  std::atomic<bool> ran{false};
  Command::runCommands({CommandBlock([&] { ran = true; return 0x2001; }, "Never")}, recordInto(refused),
                       mainWindow(), &queue);
  QPointer<MBProgressHUD> hud = MBProgressHUD::HUDForView(mainWindow());
  ASSERT_TRUE(kvtest::waitUntil([&] { return refused->done.load() && hud.isNull(); }));
  EXPECT_EQ(refused->result, -1);
  EXPECT_FALSE(ran.load());

  // No view: no HUD at all.
  auto noHud = std::make_shared<Outcome>();
  // A null view and a null queue: no HUD is made, and the step's positive result passes through
  // unchanged.
  Command::runCommands({CommandBlock([] { return 1; }, "Hidden")}, recordInto(noHud), nullptr, nullptr);
  EXPECT_EQ(MBProgressHUD::HUDForView(mainWindow()), nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return noHud->done.load(); }));
  EXPECT_EQ(noHud->result, 1);
}

TEST_F(CommandRunnerTest, OfOverlappingRunsTheLaterIsCurrentUntilItEnds) {
  auto latchA = newLatch(), latchB = newLatch();
  auto a = std::make_shared<Outcome>(), b = std::make_shared<Outcome>();
  // Each run makes its own HUD on the same window, as the ASSERT_NE shows.
  Command::runCommands({waitingStep(latchA, 1, "A")}, recordInto(a));
  QPointer<MBProgressHUD> hudA = MBProgressHUD::HUDForView(mainWindow());
  ASSERT_TRUE(kvtest::waitUntil([&] { return latchA->waiting(); }));
  Command::runCommands({waitingStep(latchB, 2, "B")}, recordInto(b));
  QPointer<MBProgressHUD> hudB = MBProgressHUD::HUDForView(mainWindow());
  ASSERT_NE(hudA, hudB);
  ASSERT_TRUE(kvtest::waitUntil([&] { return latchB->waiting(); }));
  // The later run is current while both are blocked.
  EXPECT_EQ(Command::currentCommand()->waitView(), hudB.data());

  latchA->open();
  ASSERT_TRUE(kvtest::waitUntil([&] { return a->done.load() && hudA.isNull(); }));
  // The earlier run's end leaves the later one current: its HUD can still be relabelled.
  ASSERT_NE(Command::currentCommand(), nullptr);
  Command::changeWaitDialog("B, relabelled");
  EXPECT_EQ(hudB->labelText(), "B, relabelled");

  latchB->open();
  ASSERT_TRUE(kvtest::waitUntil([&] { return b->done.load(); }));
  EXPECT_EQ(Command::currentCommand(), nullptr);
  // Must not crash or touch any HUD, since hudA is gone and B has ended.
  Command::changeWaitDialog("nobody");  // no current run: nothing happens
  EXPECT_EQ(a->result, 1);
  EXPECT_EQ(b->result, 2);
}

TEST_F(CommandRunnerTest, AWindowClosedMidRunTakesItsHudAndTheRunStillReports) {
  auto window = std::make_unique<QWidget>();
  window->resize(300, 200);
  WindowRegistry::registerWindow(window.get());
  window->show();
  WindowRegistry::bringToFront(window.get());
  // A 10 ms grace time lets the HUD start showing before the window is destroyed.
  Command::setGraceTime(0.01);
  auto latch = newLatch();
  auto outcome = std::make_shared<Outcome>();
  Command::runCommands({waitingStep(latch, 0xFF0E, "Connecting")}, recordInto(outcome));
  QPointer<MBProgressHUD> hud = MBProgressHUD::HUDForView(window.get());
  ASSERT_TRUE(hud);
  ASSERT_TRUE(kvtest::waitUntil([&] { return hud->showStarted().has_value(); }));
  // The HUD goes with the window, so the QPointer is null at once; the step keeps running.
  window.reset();  // the HUD goes with its window while the step still runs
  EXPECT_TRUE(hud.isNull());
  latch->open();
  ASSERT_TRUE(kvtest::waitUntil([&] { return outcome->done.load(); }));
  // The run still reports its step's result after its HUD has gone.
  EXPECT_EQ(outcome->result, 0xFF0E);
}

TEST_F(CommandRunnerTest, WaitDialogOffsetIsAFlag) {
  // Setters and getter only: 1 for top, 0 for centre.
  Command::setWaitDialogOffsetToTop();
  EXPECT_EQ(Command::waitDialogOffset(), 1);
  Command::setWaitDialogOffsetToCenter();
  EXPECT_EQ(Command::waitDialogOffset(), 0);
}

namespace {

// A run whose step waits for good, at a latch left to the end of the process; its return
// block ends the process with 3. Returns once the step waits.
void startStepThatNeverEnds() {
  auto* latch = new Latch;
  Command::runCommands({CommandBlock([latch] {
                         latch->wait();
                         return 0x2001;
                       }, "Connecting")},
                       [](int32_t) { std::_Exit(3); });
  kvtest::waitUntil([&] { return latch->waiting(); });
}

}  // namespace

// The process ends (as at quit) while a step still runs with its HUD up: it exits cleanly,
// and the run's return block never runs against a half-destroyed process.
TEST(CommandRunnerDeathTest, QuittingWhileAStepRunsEndsTheProcessCleanly) {
  // The "threadsafe" style re-executes the test binary for the death test, which suits a test
  // whose runs start worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Command::setGraceTime(0.01);
        auto* window = new QWidget;  // left to the exit, like the application's windows
        window->resize(300, 200);
        WindowRegistry::registerWindow(window);
        window->show();
        startStepThatNeverEnds();
        kvtest::waitUntil([&] {
          // The exit comes only after the HUD has started showing, so the quit happens with the
          // HUD up.
          auto* hud = MBProgressHUD::HUDForView(window);
          return hud != nullptr && hud->showStarted().has_value();
        });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

namespace {

// Set by the step as its last action, and read by the static destructor at exit.
std::atomic<bool> gStepEnded{false};

// Destroyed with the program's static objects, after the application object: the step
// must have ended by then.
struct StepEndedByTheEnd {
  ~StepEndedByTheEnd() {
    // Exit code 4 shows the program's statics were destroyed before the step had finished.
    if (!gStepEnded) std::_Exit(4);
  }
};

// Quits the way the application does: its event loop returns, then main.
int quitFromTheEventLoop() {
  // The quit is queued, so exec enters the event loop first; then aboutToQuit fires and exec
  // returns.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  return QCoreApplication::exec();
}

}  // namespace

// A step still writing when the user quits: the quit lets it end before the program does,
// and its return block no longer runs.
KV_EXIT_SCENARIO(StepEndingDuringTheQuit) {
  // A function-local static, constructed on this call and destroyed at exit after main returns, so
  // its check runs at the very end.
  static StepEndedByTheEnd check;
  auto latch = std::make_shared<Latch>();
  // The step only begins its write once the quit has begun, so the quit itself must wait for those
  // 100 ms.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [latch] { latch->open(); });
  Command::runCommands({CommandBlock([latch] {
                         latch->wait();
                         QThread::msleep(100);  // the rest of the write takes a moment
                         gStepEnded = true;
                         return 0x2001;
                       }, "Saving")},
                       [](int32_t) { std::_Exit(3); });
  return quitFromTheEventLoop();
}

// A step that never ends does not hold the quit past its bound.
KV_EXIT_SCENARIO(StepNeverEndingAtTheQuit) {
  // Bounds how long a quit waits for a running step, here 20 ms, so the never-ending step below
  // cannot hold the exit.
  Command::setStepQuitWait(std::chrono::milliseconds(20));
  startStepThatNeverEnds();
  return quitFromTheEventLoop();
}

// Each scenario must end with code 0: a return block that ran would give 3, and a step unfinished
// at the static destructors would give 4.
TEST(CommandRunnerQuit, AQuitWaitsForAStepInProgressButNeverForever) {
  for (const char* scenario : {"StepEndingDuringTheQuit", "StepNeverEndingAtTheQuit"}) {
    SCOPED_TRACE(scenario);
    EXPECT_EQ(kvtest::runExitScenario(scenario), 0);
  }
}
