// The quit window's numbers as the user reads and answers them, in a child process that
// really ends, its save folder counted after: "Quit and Lose Them" is taken at the first
// press whenever no more would be lost than it stated (a save that ended between the
// window's look and the press only makes the loss smaller), and the window, the log line
// and the folder then agree on the number lost; only a number that grew asks again, saying
// so. While it saves, the window counts the photos the folder refused and holds beside
// those being saved, so that its numbers and the question's agree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <string>

#include "app_fixture.h"
#include "quit_window_support.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache_save_queue.h"
#include "share/share_comms.h"
#include "support/qt_test_support.h"
#include "turnstile_folder.h"

using namespace std::chrono_literals;

namespace quit_press_test {

using apptest::ctrlQ;
using apptest::FolderAfterTheEnd;
using apptest::FolderCount;
using apptest::numberIn;
using apptest::quitDetail;
using apptest::quitMessage;
using apptest::quitNowButton;
using apptest::quitWindow;
using apptest::TurnstileFolder;

// The quit's lines of the log, as the application writes them.
std::string& quitLog() {
  static std::string log;
  return log;
}
QtMessageHandler gPrevious = nullptr;
void keepQuitLines() {
  gPrevious = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("quit:"))) quitLog() += message.toStdString() + '\n';
    if (gPrevious) gPrevious(type, context, message);
  });
}

// Until `done` holds, without turning the event loop (the quit window must not look again
// meanwhile); false when the bound passed first.
template <typename F>
bool waitWithoutLooking(F done) {
  for (int i = 0; i < 30000; ++i) {
    if (done()) return true;
    ::usleep(1000);
  }
  return done();
}

// What happens between the question's last look at the count and the press.
enum class Between {
  ASaveEnded,      // the photo in hand lands and the next comes to its rename: fewer to lose
  APhotoRefused,   // the folder goes: the photo in hand and those waiting are held: more
};

// IMG_1 to IMG_4, each write held at its rename until the test lets it through: IMG_1 in
// hand, three waiting. Ctrl+Q, "Quit Now": "3 photos are not saved yet". Then, before the
// press, `between` happens, and "Quit and Lose Them" is pressed once.
int pressAfter(Between between) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;
  keepQuitLines();
  const QString save = FolderAfterTheEnd::inChild(), away = save + "-away";
  apptest::QuitSession session;
  TurnstileFolder gate(save.toStdString());
  if (int step = session.connect(save)) return step;
  if (!session.push(1, 4)) return 5;
  if (!gate.waitArrived(1)) return 6;
  if (!kvtest::waitUntil([] { return apptest::allHandedToTheSaves(4); })) return 6;
  QString asked, afterPress, askedAgain, finishing, told;
  bool answered = false, betweenDone = false;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!quitWindow()) return;
    QPushButton* quitNow = quitNowButton();
    const QString message = quitMessage();
    if (quitNow->text() == QStringLiteral("Quit")) {
      told = message;
      look.stop();
      quitNow->click();
      return;
    }
    if (message.contains(QStringLiteral("Finishing"))) {
      if (finishing.isEmpty()) finishing = message;
      gate.open();
      return;
    }
    const bool question =
        message.contains(QStringLiteral("not saved yet")) || message.contains(QStringLiteral("could not be saved"));
    if (!question) {
      if (message.startsWith(QStringLiteral("Saving")) && !answered) quitNow->click();  // asks first
      return;
    }
    if (answered) {
      // Asked again: answered again, so that the run ends.
      if (askedAgain.isEmpty()) askedAgain = message;
      quitNow->click();
      return;
    }
    asked = message;
    switch (between) {
      case Between::ASaveEnded:
        gate.letOne();
        betweenDone = gate.waitArrived(2);
        break;
      case Between::APhotoRefused:
        QDir().rename(save, away);
        gate.letOne();
        betweenDone = waitWithoutLooking([] { return cacheRefusedSaves().size() == 4; });
        break;
    }
    answered = true;
    quitNow->click();  // "Quit and Lose Them", once
    afterPress = quitMessage() + QLatin1Char('\n') + quitDetail();
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  if (between == Between::APhotoRefused) QDir().rename(away, save);
  std::fprintf(stderr, "asked: \"%s\"; after the press: \"%s\"; asked again: \"%s\"; finishing: \"%s\"; told: \"%s\"; log: %s\n",
               qPrintable(asked), qPrintable(afterPress), qPrintable(askedAgain), qPrintable(finishing),
               qPrintable(told), quitLog().c_str());
  if (!betweenDone) return 9;
  if (numberIn(asked) != 3 || !asked.contains(QStringLiteral("The photo being written now is finished first")))
    return 10;
  switch (between) {
    case Between::ASaveEnded:
      // Taken: IMG_3 and IMG_4 given up, said at once; IMG_2 finished; the end on that number.
      if (!afterPress.startsWith(QStringLiteral("2 photos were given up. Finishing IMG_2.JPG"))) return 11;
      if (!askedAgain.isEmpty() || !told.isEmpty()) return 12;
      if (quitLog().find("quit: 2 photos not yet saved were given up") == std::string::npos) return 13;
      break;
    case Between::APhotoRefused:
      // Not taken: more would be lost than it stated, and it says so.
      if (!afterPress.startsWith(QStringLiteral("4 photos are not saved yet, 1 more than you were asked about. "
                                                "Quit now and lose them?")))
        return 11;
      // Still said as the window goes on to list the held photos it asks about.
      if (!askedAgain.contains(QStringLiteral("1 more than you were asked about"))) return 12;
      if (quitLog().find("quit: 4 photos not yet saved were given up") == std::string::npos) return 13;
      break;
  }
  return result == 0 ? 0 : 14;
}

KV_EXIT_SCENARIO(QuitAndLoseThemPressedAfterASaveEnded) { return pressAfter(Between::ASaveEnded); }
KV_EXIT_SCENARIO(QuitAndLoseThemPressedAfterMoreWereRefused) { return pressAfter(Between::APhotoRefused); }

TEST(QuitPress, QuitAndLoseThemIsTakenAtTheFirstPressUnlessTheNumberGrewAndTheNumberToldIsTheNumberMissing) {
  struct Case {
    const char* scenario;
    int photos;  // in the save folder after the end: 4 less the number told
  };
  for (const Case& c : {Case{"QuitAndLoseThemPressedAfterASaveEnded", 4 - 2},
                        Case{"QuitAndLoseThemPressedAfterMoreWereRefused", 4 - 4}}) {
    SCOPED_TRACE(c.scenario);
    FolderAfterTheEnd folder;
    EXPECT_EQ(kvtest::runExitScenario(c.scenario, 120s), 0);
    const FolderCount left = folder.count();
    EXPECT_EQ(left.photos, c.photos);
    EXPECT_EQ(left.temporaries, 0);
  }
}

// IMG_1 refused and held; the folder back, IMG_2 in hand at its rename, IMG_3 and IMG_4
// waiting; Ctrl+Q. The saving window says 3 are being saved and 1 more is held; the question
// then states 3 to lose (IMG_3, IMG_4 and the held IMG_1) and that the photo being written is
// finished first: the same four photos.
KV_EXIT_SCENARIO(TheSavingWindowCountsTheHeldPhotos) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;
  const QString save = FolderAfterTheEnd::inChild(), away = save + "-away";
  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
  if (!QDir().rename(save, away)) return 5;
  if (!session.push(1, 1)) return 5;
  if (!kvtest::waitUntil([] { return cacheRefusedSaves().size() == 1; })) return 6;
  if (!QDir().rename(away, save)) return 7;
  TurnstileFolder gate(save.toStdString());
  if (!session.push(2, 4)) return 8;
  if (!gate.waitArrived(1)) return 8;
  // All taken in: IMG_2 in hand, IMG_3 and IMG_4 queued, and no message in the decoder's
  // hands (one being read, a record too, counts as a photo of its own).
  if (!kvtest::waitUntil([] {
        return cacheSavesPending() == 3 && ShareComms::instance().photosToDecode() == 0;
      }))
    return 8;
  QString saving, asked;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!quitWindow()) return;
    const QString message = quitMessage();
    if (message.startsWith(QStringLiteral("Saving")) && saving.isEmpty()) {
      saving = message;
      quitNowButton()->click();  // asks
    } else if (message.contains(QStringLiteral("not saved yet")) && asked.isEmpty()) {
      asked = message;
      quitNowButton()->click();  // "Quit and Lose Them"
    } else if (message.contains(QStringLiteral("Finishing"))) {
      gate.open();
    } else if (quitNowButton()->text() == QStringLiteral("Quit")) {
      quitNowButton()->click();
    }
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  std::fprintf(stderr, "saving: \"%s\"; asked: \"%s\"\n", qPrintable(saving), qPrintable(asked));
  if (saving != QStringLiteral("Saving 3 photos to the save folder before quitting… 1 more is held because the save "
                               "folder refused it."))
    return 10;
  // Being saved and held, against those to lose and the one finished first.
  const bool inHand = asked.contains(QStringLiteral("The photo being written now is finished first"));
  if (numberIn(asked) != 3 || !inHand) return 11;
  return result == 0 ? 0 : 12;
}

TEST(QuitPress, TheSavingWindowCountsThePhotosHeldBecauseTheFolderRefusedThem) {
  FolderAfterTheEnd folder;
  EXPECT_EQ(kvtest::runExitScenario("TheSavingWindowCountsTheHeldPhotos", 120s), 0);
  const FolderCount left = folder.count();
  EXPECT_EQ(left.photos, 4 - 3) << "IMG_2 alone, finished before the end";
  EXPECT_EQ(left.temporaries, 0);
}

}  // namespace quit_press_test
