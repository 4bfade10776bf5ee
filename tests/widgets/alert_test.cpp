#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <thread>

#include "platform/modal.h"
#include "platform/window_registry.h"
#include "ptp/base/timing.h"
#include "support/qt_test_support.h"
#include "ui/widgets/alert/kl_alert.h"

namespace {

// Runs `fn` once, from the event loop (also inside a modal session), as soon as the
// alert's window is on screen.
void whenShown(KL_Alert* alert, std::function<void()> fn) {
  auto* timer = new QTimer;
  timer->setInterval(2);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    if (!alert->isWindowLoaded() || !alert->window()->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    fn();
  });
  timer->start();
}

void click(SYFlatButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }

// Runs blockingShow on a worker and drives the GUI thread until it returns.
AlertResponse blockingShowFromWorker(const std::shared_ptr<KL_Alert>& alert, std::function<void()> action,
                                     std::function<void()> seenByWorker = {}) {
  std::atomic<bool> done{false};
  AlertResponse result = 99;
  whenShown(alert.get(), std::move(action));
  std::thread worker([&] {
    result = alert->blockingShow();
    if (seenByWorker) seenByWorker();
    done = true;
  });
  EXPECT_TRUE(kvtest::waitUntil([&] { return done.load(); }));
  worker.join();
  return result;
}

}  // namespace

TEST(Alert, ButtonVisibilityTable) {
  struct Case {
    QString cancel, help, third;
    bool cancelShown, helpShown, thirdShown;
  };
  const Case cases[] = {
      {"", "", "", false, false, false},
      {"Cancel", "", "", true, false, false},
      {"", "Some help", "", false, true, false},
      {"", QString(), "Retry", false, false, true},
      {"Cancel", "Help", "Retry", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.cancel + "|" + c.help + "|" + c.third).toStdString());
    auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
    alert->setCancelButtonText(c.cancel, nullptr);
    alert->setHelpText(c.help);
    if (!c.third.isEmpty()) alert->setThirdButtonText(c.third, nullptr);
    alert->showNonModal();
    EXPECT_TRUE(alert->oOkButton->isVisible());
    EXPECT_EQ(alert->oOkButton->title(), "OK");
    EXPECT_EQ(alert->oCancelButton->isVisible(), c.cancelShown);
    EXPECT_EQ(alert->oHelpButton->isVisible(), c.helpShown);
    EXPECT_EQ(alert->oThirdButton->isVisible(), c.thirdShown);
    EXPECT_FALSE(alert->oCheckButton->isVisible());
    EXPECT_FALSE(alert->oProgressIndicator->isVisible());
    alert->close();
  }
}

TEST(Alert, StyleIconsAndDefaults) {
  EXPECT_EQ(KL_Alert::iconNameForStyle(AlertStyleCaution), "AlertCautionIcon");
  EXPECT_EQ(KL_Alert::iconNameForStyle(AlertStyleNote), "AlertNoteIcon");
  EXPECT_EQ(KL_Alert::iconNameForStyle(AlertStyleStop), "AlertStopIcon");
  EXPECT_EQ(KL_Alert::iconNameForStyle(7), "AlertNoteIcon");
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleStop);
  EXPECT_EQ(alert->response(), 0);
  EXPECT_FALSE(alert->isWindowLoaded());
  alert->showNonModal();
  EXPECT_FALSE(alert->oImageView->image().isNull());
  EXPECT_EQ(WindowRegistry::orderedWindows().front().kind, WindowRegistry::Kind::Alert);
  alert->close();
}

TEST(Alert, TitleIsFixedAtLoadButTheMessageFollows) {
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
  alert->setTitleText("First");
  alert->setInformationText("one");
  alert->showNonModal();
  alert->setTitleText("Second");
  EXPECT_EQ(alert->oTitleTextField->text(), "First");
  alert->setInformationText("two");
  EXPECT_EQ(alert->oInformationTextField->text(), "two");
  alert->setInformationText(QString());
  EXPECT_EQ(alert->oInformationTextField->text(), "two");
  alert->setShowProgressIndicator(true);
  alert->setProgress(40, "40%");
  EXPECT_EQ(alert->oInformationTextField->text(), "40%");
  alert->close();
}

TEST(Alert, ModalShowEndsWithTheButtonsAnswer) {
  for (auto [pick, expected] : {std::pair{0, AlertResponseOk}, std::pair{1, AlertResponseCancel},
                               std::pair{2, AlertResponseThird}}) {
    auto alert = KL_Alert::klAlertWithStyle(AlertStyleCaution);
    alert->setCancelButtonText("Cancel", nullptr);
    QStringList ran;
    alert->setOkButtonText("OK", [&] { ran << "ok"; });
    alert->setCancelButtonText("Cancel", [&] { ran << "cancel"; });
    alert->setThirdButtonText("Other", [&] { ran << "third"; });
    whenShown(alert.get(), [&, pick = pick] {
      EXPECT_EQ(Modal::depth(), 1);
      click(pick == 0 ? alert->oOkButton : pick == 1 ? alert->oCancelButton : alert->oThirdButton);
    });
    alert->show();
    EXPECT_EQ(Modal::depth(), 0);
    EXPECT_EQ(alert->response(), expected);
    EXPECT_EQ(ran.size(), 1);
    EXPECT_FALSE(alert->window()->isVisible());
  }
}

TEST(Alert, BlockingShowFromAWorkerReturnsTheClickAfterItsHandler) {
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
  std::atomic<bool> handlerRan{false};
  bool handlerSeenByWorker = false;
  alert->setOkButtonText("Format", [&] { handlerRan = true; });
  alert->setCancelButtonText("Cancel", nullptr);
  const AlertResponse r = blockingShowFromWorker(
      alert, [&] { click(alert->oOkButton); }, [&] { handlerSeenByWorker = handlerRan.load(); });
  EXPECT_EQ(r, AlertResponseOk);
  EXPECT_TRUE(handlerSeenByWorker);
  EXPECT_EQ(alert->response(), AlertResponseOk);
}

TEST(Alert, BlockingShowOnTheMainThreadAnswersThirdAndShowsNothing) {
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
  EXPECT_EQ(alert->blockingShow(), AlertResponseThird);
  EXPECT_FALSE(alert->isWindowLoaded());
}

TEST(Alert, EscapeAndTheCloseButtonAreAClickOnCancelOrElseOk) {
  struct Case {
    bool cancelShown;
    bool viaCloseButton;
    AlertResponse expected;
  };
  // Keys at once: the guard against keys meant for another window is tested on its own.
  ScopedTiming restore;
  timing().alertKeyGuard = std::chrono::milliseconds(0);
  for (const Case c : {Case{true, false, AlertResponseCancel}, Case{false, false, AlertResponseOk},
                       Case{true, true, AlertResponseCancel}, Case{false, true, AlertResponseOk}}) {
    SCOPED_TRACE(testing::Message() << c.cancelShown << c.viaCloseButton);
    auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
    QStringList ran;
    alert->setOkButtonText("OK", [&] { ran << "ok"; });
    if (c.cancelShown) alert->setCancelButtonText("Cancel", [&] { ran << "cancel"; });
    const AlertResponse r = blockingShowFromWorker(alert, [&] {
      if (c.viaCloseButton)
        alert->window()->close();
      else
        QTest::keyClick(alert->window(), Qt::Key_Escape);
    });
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(ran, QStringList({c.cancelShown ? "cancel" : "ok"}));
    EXPECT_FALSE(alert->window()->isVisible());
    EXPECT_EQ(Modal::depth(), 0);
  }
}

// The desktop's keys: Return and Enter press OK, or Cancel where OK destroys something;
// Ctrl+W closes the alert as its close button does.
TEST(Alert, ReturnPressesOkUnlessOkDestroysAndCtrlWIsTheCloseButton) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool cancelShown, okDestroys;
    AlertResponse expected;
  };
  const Case cases[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, true, false, AlertResponseOk},
      {"Return, OK alone", Qt::Key_Return, Qt::NoModifier, false, false, AlertResponseOk},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, false, AlertResponseOk},
      {"Return, OK destroys", Qt::Key_Return, Qt::NoModifier, true, true, AlertResponseCancel},
      {"keypad Enter, OK destroys", Qt::Key_Enter, Qt::KeypadModifier, true, true, AlertResponseCancel},
      {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, true, false, AlertResponseCancel},
      {"Ctrl+W, OK alone", Qt::Key_W, Qt::ControlModifier, false, false, AlertResponseOk},
  };
  // Keys at once: the guard against keys meant for another window is tested on its own.
  ScopedTiming restore;
  timing().alertKeyGuard = std::chrono::milliseconds(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
    QStringList ran;
    alert->setOkButtonText("OK", [&] { ran << "ok"; });
    if (c.cancelShown) alert->setCancelButtonText("Cancel", [&] { ran << "cancel"; });
    alert->setOkDestroys(c.okDestroys);
    const AlertResponse r = blockingShowFromWorker(alert, [&] {
      alert->window()->activateWindow();
      QTest::keyClick(alert->window(), c.key, c.modifiers);
      // A close is answered from the event loop, as the close button's is.
      if (!kvtest::waitUntil([&] { return !alert->window()->isVisible(); }, std::chrono::seconds(5))) {
        ADD_FAILURE() << "the key left the alert up";
        alert->abandon();
      }
    });
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(ran, QStringList({c.expected == AlertResponseOk ? "ok" : "cancel"}));
    EXPECT_FALSE(alert->window()->isVisible());
    EXPECT_EQ(Modal::depth(), 0);
  }
}

TEST(Alert, TeardownAnswersZeroAndReleasesTheWaiter) {
  // Destroyed while a worker waits.
  {
    auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
    alert->showNonModal();
    KL_Alert* raw = alert.get();
    std::atomic<int> result{99};
    std::thread worker([&] { result = raw->waitForButton(); });
    ASSERT_TRUE(kvtest::waitUntil([&] { return alert->waitingThreads() == 1; }));
    alert.reset();
    worker.join();
    EXPECT_EQ(result.load(), AlertResponseCancel);
  }
  // Abandoned (quit, session teardown) while shown modal for a blocked worker.
  {
    auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
    bool handler = false;
    alert->setOkButtonText("OK", [&] { handler = true; });
    const AlertResponse r = blockingShowFromWorker(alert, [&] { alert->abandon(); });
    EXPECT_EQ(r, AlertResponseCancel);
    EXPECT_FALSE(handler);
    EXPECT_EQ(Modal::depth(), 0);
  }
}

TEST(Alert, ShowAndDismissKeepsTheAlertUntilItsTimerFires) {
  std::weak_ptr<KL_Alert> weak;
  QPointer<QWidget> window;
  {
    auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
    weak = alert;
    alert->showAndDismiss(0.05);
    window = alert->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(alert->isModal());
  }
  EXPECT_FALSE(weak.expired());
  EXPECT_TRUE(kvtest::waitUntil([&] { return weak.expired(); }));
  EXPECT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }));
}

TEST(Alert, ShowAndDismissAfterAClickDoesNoHarm) {
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
  std::weak_ptr<KL_Alert> weak = alert;
  alert->showAndDismiss(0.03);
  click(alert->oOkButton);
  EXPECT_FALSE(alert->window()->isVisible());
  EXPECT_EQ(alert->response(), AlertResponseOk);
  alert.reset();
  EXPECT_TRUE(kvtest::waitUntil([&] { return weak.expired(); }));
}

TEST(Alert, HelpButtonTogglesThePopover) {
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
  alert->setHelpText("Insert a card.");
  alert->showNonModal();
  // With room on the screen above and to the left of the button.
  QWidget* w = alert->window();
  const QRect screen = w->screen()->availableGeometry();
  w->move(screen.right() + 1 - w->frameGeometry().width(), screen.bottom() + 1 - w->frameGeometry().height());
  EXPECT_FALSE(alert->isHelpPopoverShown());
  click(alert->oHelpButton);
  EXPECT_TRUE(alert->isHelpPopoverShown());
  EXPECT_EQ(alert->oHelpTextField->text(), "Insert a card.");
  // Above the help button (its max-y edge), flush with it.
  EXPECT_EQ(alert->oHelpPopover->geometry().bottom() + 1, alert->oHelpButton->mapToGlobal(QPoint(0, 0)).y());
  click(alert->oHelpButton);
  EXPECT_FALSE(alert->isHelpPopoverShown());
  alert->close();
}

// The help text is the smaller, bold line: sizes count pixels as the design's points do,
// in the embedded faces, whatever the machine's font settings.
TEST(Alert, HelpTextIsSmallerThanTheMessage) {
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
  alert->setTitleText("Information");
  alert->setInformationText("The card is full.");
  alert->setHelpText("Insert a card.");
  alert->showNonModal();
  struct Case {
    const char* name;
    QLabel* field;
    int pixels;
    bool bold;
  } const cases[] = {{"title", alert->oTitleTextField, 18, true},
                     {"message", alert->oInformationTextField, 13, false},
                     {"help", alert->oHelpTextField, 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QFontInfo info(c.field->font());
    EXPECT_EQ(info.pixelSize(), c.pixels);
    EXPECT_EQ(info.bold(), c.bold);
    EXPECT_EQ(info.family(), "Liberation Sans");
  }
  EXPECT_LT(QFontMetrics(alert->oHelpTextField->font()).capHeight(),
            QFontMetrics(alert->oInformationTextField->font()).capHeight());
  alert->close();
}

// An alert belongs to a window: it is that window's transient, and while it runs modal it
// blocks that window only. Without a window given it belongs to the front one.
TEST(Alert, ModalToTheWindowItBelongsToOnly) {
  struct Case {
    const char* what;
    bool parentGiven;
  } cases[] = {{"its window given", true}, {"the front window", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget owner, other;
    owner.setWindowTitle("owner");
    other.setWindowTitle("other");
    auto* ownerButton = new SYFlatButton(&owner);
    auto* otherButton = new SYFlatButton(&other);
    for (SYFlatButton* b : {ownerButton, otherButton}) b->setFixedSize(60, 30);
    int ownerClicks = 0, otherClicks = 0;
    QObject::connect(ownerButton, &SYFlatButton::action, [&] { ++ownerClicks; });
    QObject::connect(otherButton, &SYFlatButton::action, [&] { ++otherClicks; });
    WindowRegistry::registerWindow(&owner);
    WindowRegistry::registerWindow(&other);
    other.show();
    owner.show();  // the front one
    if (c.parentGiven) {
      other.raise();
      other.activateWindow();
      WindowRegistry::bringToFront(&other);
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
    if (c.parentGiven) alert->setParentWindow(ownerButton);  // any widget of it
    whenShown(alert.get(), [&] {
      QWindow* handle = alert->window()->windowHandle();
      ASSERT_NE(handle, nullptr);
      EXPECT_EQ(handle->transientParent(), owner.windowHandle());
      EXPECT_EQ(handle->modality(), Qt::WindowModal);
      // Through the window system, as a user's click comes: blocked windows drop it.
      auto clickThroughWindow = [](QWidget& window, SYFlatButton* b) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, b->mapTo(&window, QPoint(5, 5)));
      };
      clickThroughWindow(owner, ownerButton);  // blocked
      clickThroughWindow(other, otherButton);  // not
      click(alert->oOkButton);
    });
    alert->show();
    EXPECT_EQ(alert->response(), AlertResponseOk);
    EXPECT_EQ(ownerClicks, 0);
    EXPECT_EQ(otherClicks, 1);
    WindowRegistry::unregisterWindow(&owner);
    WindowRegistry::unregisterWindow(&other);
  }
}

// An alert that replaces a window under the user's hands: Return and Escape pressed before
// it has been up for the guard's time were meant for that window and answer nothing; later
// they answer it as always, and a click answers it at once. The clock is the test's.
TEST(Alert, KeysPressedJustAfterItShowsAnswerNothing) {
  ScopedTiming restore;
  timing().alertKeyGuard = std::chrono::milliseconds(500);
  const auto start = std::chrono::steady_clock::now();
  std::chrono::milliseconds elapsed{0};
  KL_Alert::setClockForTesting([&] { return start + elapsed; });
  struct Case {
    const char* name;
    int afterMs;
    std::function<void(KL_Alert&)> act;
    bool answers;
    AlertResponse expected;  // once answered, by that press or by Escape later
  };
  const auto key = [](Qt::Key k) { return [k](KL_Alert& a) { QTest::keyClick(a.window(), k); }; };
  const Case cases[] = {
      {"Escape at 0.05 s", 50, key(Qt::Key_Escape), false, AlertResponseCancel},
      {"Escape at 0.3 s", 300, key(Qt::Key_Escape), false, AlertResponseCancel},
      {"Return at 0.05 s", 50, key(Qt::Key_Return), false, AlertResponseCancel},
      {"Return at 0.3 s", 300, key(Qt::Key_Return), false, AlertResponseCancel},
      {"Escape at 0.7 s", 700, key(Qt::Key_Escape), true, AlertResponseCancel},
      {"Return at 0.7 s", 700, key(Qt::Key_Return), true, AlertResponseOk},
      {"click on OK at 0.05 s", 50, [](KL_Alert& a) { click(a.oOkButton); }, true, AlertResponseOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    elapsed = std::chrono::milliseconds(0);
    auto alert = KL_Alert::klAlertWithStyle(AlertStyleCaution);
    QStringList ran;
    alert->setOkButtonText("OK", [&] { ran << "ok"; });
    alert->setCancelButtonText("Cancel", [&] { ran << "cancel"; });
    bool answeredByIt = false;
    whenShown(alert.get(), [&] {
      elapsed = std::chrono::milliseconds(c.afterMs);
      alert->window()->activateWindow();
      c.act(*alert);
      QCoreApplication::processEvents();
      answeredByIt = !alert->window()->isVisible();
      if (answeredByIt) return;
      // Up still: a key once it has been seen answers it.
      elapsed = std::chrono::milliseconds(700);
      QTest::keyClick(alert->window(), Qt::Key_Escape);
      QCoreApplication::processEvents();
      if (alert->window()->isVisible()) {
        ADD_FAILURE() << "a key after the guard left the alert up";
        alert->abandon();
      }
    });
    alert->show();  // modal, as the lost-link alert
    EXPECT_EQ(answeredByIt, c.answers);
    EXPECT_EQ(alert->response(), c.expected);
    EXPECT_EQ(ran, QStringList({c.expected == AlertResponseOk ? "ok" : "cancel"}));
    EXPECT_EQ(Modal::depth(), 0);
  }
  KL_Alert::setClockForTesting(nullptr);
}

// Once the quit has abandoned every alert, one shown modally after it (a session that ends
// as the quit cuts its link) answers Cancel at once and runs no handler: nothing waits for
// an answer during the quit. A launch lets them show again.
TEST(Alert, AModalAlertShownDuringTheQuitAnswersCancelAtOnce) {
  KL_Alert::abandonAll();
  auto during = KL_Alert::klAlertWithStyle(AlertStyleCaution);
  QStringList ran;
  during->setOkButtonText("OK", [&] { ran << "ok"; });
  during->setCancelButtonText("Cancel", [&] { ran << "cancel"; });
  during->show();
  EXPECT_EQ(Modal::depth(), 0);
  EXPECT_EQ(during->response(), AlertResponseCancel);
  EXPECT_FALSE(during->window()->isVisible());
  EXPECT_TRUE(ran.isEmpty());

  KL_Alert::opened();
  auto after = KL_Alert::klAlertWithStyle(AlertStyleCaution);
  after->setOkButtonText("OK", nullptr);
  bool shown = false;
  whenShown(after.get(), [&] {
    shown = Modal::depth() == 1;
    click(after->oOkButton);
  });
  after->show();
  EXPECT_TRUE(shown);
  EXPECT_EQ(after->response(), AlertResponseOk);
}
