// The quit window's question while the count falls: its buttons stay where the user aimed,
// so that a press is taken at the first press even when the window's thread was busy
// between the aim and the press (under load): the press and release then reach the window
// with the place they had on screen when they were made, after the window has already
// shown the next count. What changes between the aim and the press: the sentence on the
// photo being written, which comes and goes as each photo is written, and the number, whose
// button reads "Them" or "It".
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPoint>
#include <QPointF>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "app/quit_progress.h"
#include "support/qt_test_support.h"

namespace quit_buttons_test {

// What the window reads of the saving, as the test sets it.
struct Saving {
  size_t toLose = 0;
  std::string writing;
  size_t gaveUp = 0;   // photos the answer gave up
  bool kept = false;   // "Keep Saving" was taken instead
};

std::unique_ptr<QuitProgressWindow> quitWindowOver(Saving& s) {
  QuitProgressHooks hooks;
  hooks.toSave = [&s] { return s.toLose + (s.writing.empty() ? 0 : 1); };
  hooks.toLose = [&s] { return s.toLose; };
  hooks.refused = [] { return std::vector<std::string>(); };
  hooks.writing = [&s] { return s.writing; };
  hooks.retry = [] {};
  hooks.giveUp = [&s] {
    s.gaveUp = s.toLose;
    s.toLose = 0;
    return s.gaveUp;
  };
  hooks.giveUpRefused = [] { return size_t(0); };
  hooks.finish = [](size_t) {};
  hooks.decoding = [] { return size_t(0); };
  hooks.lostAsTheyCome = [] { return size_t(0); };
  hooks.giveUpWriting = [] { return true; };
  return std::make_unique<QuitProgressWindow>(std::move(hooks));
}

// Until the question reads what the saving is now (the window looks again every 100 ms).
bool asksAbout(QWidget* window, const Saving& s) {
  return kvtest::waitUntil([&] {
    const QString text = window->findChild<QLabel*>(QStringLiteral("quitMessage"))->text();
    return text.startsWith(QString::number(s.toLose) + QStringLiteral(" photo")) &&
           text.contains(QStringLiteral("being written")) == !s.writing.empty();
  });
}

QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QString::fromLatin1(name)); }

TEST(QuitButtons, WhileTheQuestionIsUpItsButtonsStayWhereTheUserAimedAndThePressIsTaken) {
  struct Change {
    const char* what;
    size_t loseBefore;
    std::string writingBefore;
    size_t loseAfter;
    std::string writingAfter;
  };
  const Change changes[] = {
      {"the sentence on the photo being written comes", 12, "", 11, "IMG_0007.JPG"},
      {"the sentence on the photo being written goes", 12, "IMG_0007.JPG", 11, ""},
      {"one photo is left to lose", 2, "IMG_0007.JPG", 1, "IMG_0008.JPG"},
  };
  // Where on the button the user aims, as fractions of its width and height (a press
  // anywhere on a button takes it).
  const QPointF aims[] = {{0.5, 0.25}, {0.5, 0.5}, {0.5, 0.75}, {0.1, 0.5}};
  // The press and release both made before the window looks again, or only the press.
  enum class Stall { BeforeThePress, BetweenPressAndRelease };
  for (const Change& c : changes)
    for (const QPointF& aim : aims)
      for (const Stall stall : {Stall::BeforeThePress, Stall::BetweenPressAndRelease}) {
        SCOPED_TRACE(std::string(c.what) + ", aimed at " + std::to_string(aim.x()) + "," + std::to_string(aim.y()) +
                     (stall == Stall::BeforeThePress ? ", busy before the press" : ", busy before the release"));
        Saving s;
        s.toLose = c.loseBefore + 3;
        s.writing = c.writingBefore;
        auto window = quitWindowOver(s);
        window->showCentred();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QPushButton* quitNow = button(window.get(), "quitNowButton");
        QObject::connect(button(window.get(), "keepSavingButton"), &QPushButton::clicked, [&s] { s.kept = true; });
        quitNow->click();  // "Quit Now": the question
        // The count falls while it asks.
        s.toLose = c.loseBefore;
        ASSERT_TRUE(asksAbout(window.get(), s));
        ASSERT_TRUE(button(window.get(), "keepSavingButton")->isVisible()) << "not asking";
        ASSERT_TRUE(quitNow->text().startsWith(QStringLiteral("Quit and Lose"))) << quitNow->text().toStdString();

        // The aim: the place on the button, in the window as it is on screen now.
        QWindow* handle = window->windowHandle();
        const QPoint onButton(int(quitNow->width() * aim.x()), int(quitNow->height() * aim.y()));
        const QPoint at = quitNow->mapTo(window.get(), onButton);  // in the window, as the press carries it
        if (stall == Stall::BeforeThePress) {
          // The window's thread was busy: what it shows next is shown before the press is read.
          s.toLose = c.loseAfter;
          s.writing = c.writingAfter;
          ASSERT_TRUE(asksAbout(window.get(), s));
          QTest::mousePress(handle, Qt::LeftButton, {}, at);
          QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
        } else {
          QTest::mousePress(handle, Qt::LeftButton, {}, at);
          s.toLose = c.loseAfter;
          s.writing = c.writingAfter;
          ASSERT_TRUE(asksAbout(window.get(), s));
          QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
        }
        EXPECT_EQ(s.gaveUp, c.loseAfter)
            << "the press was not taken: the window reads \""
            << window->findChild<QLabel*>(QStringLiteral("quitMessage"))->text().toStdString() << "\"";
        EXPECT_FALSE(s.kept);
      }
}

}  // namespace quit_buttons_test
