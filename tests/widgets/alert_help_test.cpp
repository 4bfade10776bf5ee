// The alert's help: a long text shown whole, on screen, beside the "?" without covering
// the alert's words, and gone with the alert.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "platform/modal.h"
#include "ptp/base/timing.h"
#include "support/qt_test_support.h"
#include "ui/widgets/alert/kl_alert.h"

// Named, not anonymous: the test sources are compiled together in unity files.
namespace alerthelptest {

// Fifteen lines or so at the help field's width: taller than the alert itself.
const QString kLongHelp = QStringLiteral(
    "Join the Korvalume's Wi-Fi network first: open the network settings of this computer, "
    "pick the network whose name starts with KORVALUME, and type the password printed on "
    "the label under the device. When the device's light blinks blue it is still starting; "
    "wait until it stays on. If the network does not show up, hold the power button for "
    "five seconds to restart the device, then look again. A computer joined to another "
    "network through a cable may still send its traffic there: unplug the cable, or turn "
    "the other network off, and try once more. Last line of the help.");

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

void click(QWidget* w, QPoint at = QPoint(5, 5)) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }

std::shared_ptr<KL_Alert> alertWithLongHelp() {
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleStop);
  alert->setTitleText("Error");
  alert->setInformationText("Could not connect to the Korvalume.");
  alert->setHelpText(kLongHelp);
  return alert;
}

// Help windows still on screen, wherever they hang.
int visibleHelpWindows() {
  int n = 0;
  for (QWidget* w : QApplication::allWidgets())
    if (qobject_cast<HelpPopover*>(w) && w->isVisible()) ++n;
  return n;
}

// What a user sees of a shown help: every line, inside the window that shows it, on the
// screen, with its arrow on the "?" and clear of the alert's title and message.
void expectHelpReadable(KL_Alert* alert, bool clearOfTheMessage = true) {
  ASSERT_TRUE(alert->isHelpPopoverShown());
  HelpPopover* help = alert->oHelpPopover;
  QLabel* text = alert->oHelpTextField;
  EXPECT_EQ(text->text(), kLongHelp);
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));
  EXPECT_TRUE(globalRect(text->window()).contains(globalRect(text)))
      << "text cut by the window that shows it";
  EXPECT_TRUE(globalRect(help).contains(globalRect(text)));
  const QRect screen = alert->window()->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(globalRect(help))) << "help off the screen";
  for (QLabel* words : {alert->oTitleTextField.data(), alert->oInformationTextField.data()}) {
    if (clearOfTheMessage) {
      EXPECT_FALSE(globalRect(help).intersects(globalRect(words))) << "covers: " << words->text().toStdString();
    }
  }
  // Touching the button without covering it: the arrow's tip lies on its edge.
  const QRect button = globalRect(alert->oHelpButton);
  EXPECT_FALSE(globalRect(help).intersects(button));
  EXPECT_TRUE(globalRect(help).adjusted(-1, -1, 1, 1).intersects(button));
}

// Wherever the alert lies on its screen, the long help is readable beside its button.
TEST(AlertHelp, LongHelpIsWholeOnScreenAndClearOfTheMessage) {
  // The offscreen screen is small (800 x 600): in its bottom left corner no side of the
  // button has room for a help that leaves the message alone, so there it only has to be
  // whole and on the screen.
  struct Case {
    const char* where;
    double x, y;  // share of the free room left of and above the alert
    bool roomBesideTheMessage;
  } const cases[] = {{"centre", 0.5, 0.5, true},   {"top left", 0, 0, true},        {"top right", 1, 0, true},
                     {"bottom right", 1, 1, true}, {"bottom left", 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    auto alert = alertWithLongHelp();
    alert->showNonModal();
    QWidget* w = alert->window();
    const QRect screen = w->screen()->availableGeometry();
    const QPoint to(screen.left() + int(c.x * (screen.width() - w->frameGeometry().width())),
                    screen.top() + int(c.y * (screen.height() - w->frameGeometry().height())));
    w->move(to);
    ASSERT_EQ(w->frameGeometry().topLeft(), to);
    click(alert->oHelpButton);
    expectHelpReadable(alert.get(), c.roomBesideTheMessage);
    click(alert->oHelpButton);
    EXPECT_FALSE(alert->isHelpPopoverShown());
    alert->close();
  }
}

// The help goes away with its alert, whichever way the alert goes, and follows it while
// it stays.
TEST(AlertHelp, GoesWithItsAlert) {
  struct Case {
    const char* how;
    std::function<void(std::shared_ptr<KL_Alert>&)> end;
  } const cases[] = {
      {"OK clicked", [](auto& a) { click(a->oOkButton); }},
      {"Escape", [](auto& a) { QTest::keyClick(a->window(), Qt::Key_Escape); }},
      {"window hidden", [](auto& a) { a->window()->hide(); }},
      {"alert destroyed", [](auto& a) { a.reset(); }},
  };
  // Keys at once: the guard against keys meant for another window is tested on its own.
  ScopedTiming restore;
  timing().alertKeyGuard = std::chrono::milliseconds(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto alert = alertWithLongHelp();
    alert->showNonModal();
    QWidget* w = alert->window();
    const QRect screen = w->screen()->availableGeometry();
    w->move(screen.right() + 1 - w->frameGeometry().width(), screen.bottom() + 1 - w->frameGeometry().height());
    click(alert->oHelpButton);
    ASSERT_TRUE(alert->isHelpPopoverShown());
    const QPoint offset = globalRect(alert->oHelpPopover).topLeft() - w->pos();
    w->move(w->pos() + QPoint(-7, -5));
    EXPECT_EQ(globalRect(alert->oHelpPopover).topLeft() - w->pos(), offset);
    QPointer<HelpPopover> help = alert->oHelpPopover.data();
    c.end(alert);
    EXPECT_TRUE(help.isNull() || !help->isVisible());
    EXPECT_EQ(visibleHelpWindows(), 0);
    if (alert) alert->close();
  }
}

// While the alert runs modal its help shows, the help takes no keyboard (Escape still
// answers the alert) and a click on the help reaches it and puts it away.
TEST(AlertHelp, WorksWhileTheAlertRunsModal) {
  // Keys at once: the guard against keys meant for another window is tested on its own.
  ScopedTiming restore;
  timing().alertKeyGuard = std::chrono::milliseconds(0);
  auto alert = alertWithLongHelp();
  bool alertHadKeyboard = false, shownWhileModal = false, closedByItsClick = false, keyboardStayed = false;
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(Modal::depth(), 1);
    QWindow* alertWindow = alert->window()->windowHandle();
    alertHadKeyboard = kvtest::waitUntil([&] { return QGuiApplication::focusWindow() == alertWindow; });
    click(alert->oHelpButton);
    shownWhileModal = alert->isHelpPopoverShown();
    if (shownWhileModal) expectHelpReadable(alert.get());
    HelpPopover* help = alert->oHelpPopover;
    click(help, help->rect().center());
    closedByItsClick = !alert->isHelpPopoverShown();
    if (closedByItsClick) click(alert->oHelpButton);
    QCoreApplication::processEvents();  // an activation that the help's showing asked for
    QWindow* focus = QGuiApplication::focusWindow();
    keyboardStayed = focus == alertWindow;
    if (focus != nullptr) QTest::keyClick(focus, Qt::Key_Escape);
    QCoreApplication::processEvents();  // the key, queued to the window
    // Not answered: ends the session with 0, which the check below catches.
    if (alert->window()->isVisible()) alert->abandon();
  });
  alert->show();
  EXPECT_TRUE(alertHadKeyboard);
  EXPECT_TRUE(shownWhileModal);
  EXPECT_TRUE(closedByItsClick);
  EXPECT_TRUE(keyboardStayed);
  EXPECT_EQ(alert->response(), AlertResponseOk);  // Escape, with no Cancel shown
  EXPECT_EQ(Modal::depth(), 0);
  EXPECT_EQ(visibleHelpWindows(), 0);
}

}  // namespace alerthelptest
