// "Quit and Lose Them" while the share session is stuck on a save folder that stopped
// answering, in a child process that really ends, the folder served by the test: IMG_1 is
// saved, the folder hangs in IMG_2's write (armed before IMG_2 arrives), IMG_3 arrives.
// The window's thread answers throughout the hang, the answer included: the session's end
// is waited for off it. The folder answers after the press, once the end has begun, or not
// before the end's bound has passed; the process ends only once its tasks have ended (or at
// the bound).
// In the last case the process, its window gone, is kept alive by the threads the kernel
// holds in the folder: a second start meanwhile is told that the viewer is still ending,
// never sent to its window. The save folder is counted once the child has ended: every
// photo is saved or in the number the window told.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/single_instance.h"
#include "app_fixture.h"
#include "gui_answers.h"
#include "platform/dispatch.h"
#include "platform/paths.h"
#include "platform/worker_threads.h"
#include "ptp/base/local_name.h"
#include "quit_window_support.h"
#include "share/share_comms.h"
#include "share/share_photo_count.h"
#include "support/hung_folder.h"
#include "support/qt_test_support.h"
#include "x_session.h"

using namespace std::chrono_literals;

namespace give_up_folder_test {

using apptest::confirmQuitNow;
using apptest::ctrlQ;
using apptest::quitDetail;
using apptest::quitMessage;
using apptest::quitNowButton;
using apptest::quitWindow;
using kvtest::HungFolder;

constexpr const char* kCaseVariable = "KV_GIVE_UP_CASE";
constexpr const char* kHomeVariable = "KV_GIVE_UP_HOME";  // the documents' parent, shared with a second start
constexpr const char* kToldVariable = "KV_GIVE_UP_TOLD";  // where the child writes the number it told

// When the folder answers.
enum class Then { AfterThePress, OnceTheEndBegins, AfterTheEndsBound };

Then thenOf(const std::string& name) {
  return name == "press" ? Then::AfterThePress : name == "end" ? Then::OnceTheEndBegins : Then::AfterTheEndsBound;
}

[[noreturn]] void fail(int code, const QString& seen) {
  std::fprintf(stderr, "step %d failed; the window read: \"%s\"\n", code, qPrintable(seen));
  std::fflush(nullptr);
  std::_Exit(code);
}

// The photos a text says are lost in all (an offer) or lost (the last word), or -1.
int lostIn(const QString& text) {
  for (const char* pattern : {"(\\d+) photos? lost in all", "(\\d+) photos? (?:is|are) lost"}) {
    const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pattern)).match(text);
    if (m.hasMatch()) return m.captured(1).toInt();
  }
  return -1;
}

// What the parent reads once the child has ended (the end may cut it short): the number
// told, and whether the window's thread stopped answering.
void writeTold(int told, bool stalled) {
  std::ofstream(qPrintable(qEnvironmentVariable(kToldVariable))) << told << ' ' << (stalled ? 1 : 0) << '\n';
}

KV_EXIT_SCENARIO(GiveUpWhileTheSessionIsStuck) {
  const Then then = thenOf(qEnvironmentVariable(kCaseVariable).toStdString());
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;
  WorkerThreads::setEndGiveUp(then == Then::AfterTheEndsBound ? 1s : 60s);
  Paths::setDocumentsDirectory(qEnvironmentVariable(kHomeVariable) + QStringLiteral("/Documents"));
  // As main() does: one viewer on these folders.
  if (!claimSingleInstance()) return 2;
  const QString save = QString::fromStdString(HungFolder::Remote::folder());
  if (save.isEmpty()) return 2;
  // Watched from just before the folder hangs (the viewer is up by then): the launch's own
  // work (fonts, styles, first layouts under ASan on a loaded machine) can keep the window's
  // thread over a second while the folder answers at once. A stall lets the folder go, so
  // that a thread stuck in it comes back and the test ends.
  std::optional<apptest::GuiAnswers> answers;
  // Before the application's own: the end may not come back. The number told is known to
  // the test by then.
  int told = -1;
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
    if (answers) answers->stop();
    writeTold(told, answers && answers->stalled());
  });
  if (then == Then::OnceTheEndBegins) Dispatch::whenEnding([] { HungFolder::Remote::release(); });

  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
  QListView* strip = apptest::visibleWindow(apptest::kCameraWindow)->findChild<QListView*>("oCollectionView");
  if (!session.push(1, 1)) return 5;
  // IMG_1 saved: its file is in the folder (a row and nothing to save can hold before its
  // object has even been read).
  if (!kvtest::waitUntil([&] {
        return strip->model()->rowCount() == 1 && ShareComms::instance().photosToSave() == 0 &&
               QFile::exists(save + QStringLiteral("/IMG_1.JPG"));
      }))
    return 6;
  answers.emplace([] { HungFolder::Remote::release(); });
  HungFolder::Remote::arm();  // before IMG_2 arrives: its write is the first it holds
  if (!session.push(2, 2)) return 7;
  if (!kvtest::waitUntil([] { return HungFolder::Remote::hung(); }, 30s)) return 8;
  // The photos the session's decoder has taken in (on its thread).
  auto photosTaken = std::make_shared<std::atomic<int>>(0);
  ShareComms::instance().setMessageTap([photosTaken, count = SharePhotoCounter()](const ByteBuffer& m) mutable {
    if (count(m)) ++*photosTaken;
  });
  if (!session.push(3, 3)) return 9;
  // IMG_3's photo has reached the decoder, and is counted whatever its decoding waits on
  // (only its record in hand, it is not yet the viewer's: a quit then never takes it in).
  // A stall meanwhile let the folder go: IMG_2 and IMG_3 are saved, and the stall is the fault.
  if (!kvtest::waitUntil([&] { return *photosTaken >= 1 && ShareComms::instance().photosToSave() >= 2; }))
    return answers->stalled() ? 20 : 10;
  ShareComms::instance().setMessageTap(nullptr);

  QString asked;
  bool pressed = false;
  QTimer press, look;
  confirmQuitNow(press, asked);
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!quitWindow()) return;
    if (!pressed) {
      if (!quitMessage().contains(QStringLiteral("Finishing IMG_2.JPG"))) return;
      if (!HungFolder::Remote::hung()) fail(11, quitMessage());
      // The offer: IMG_2 is in its write, and can still be given up.
      told = lostIn(quitDetail());
      if (told < 0) fail(12, quitDetail());
      pressed = true;
      quitNowButton()->click();
      if (then == Then::AfterThePress) HungFolder::Remote::release();
      return;
    }
    // A last word that differs from the offer is read, and answered.
    if (quitNowButton() && quitNowButton()->isVisible() && quitNowButton()->text() == QStringLiteral("Quit")) {
      told = lostIn(quitMessage());
      look.stop();
      quitNowButton()->click();
    }
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  std::fprintf(stderr, "asked: \"%s\"; told %d lost; the window's thread answered %zu times, at most after %lld ms\n",
               qPrintable(asked), told, answers->answered(), static_cast<long long>(answers->longest().count()));
  if (answers->stalled()) return 20;
  return result == 0 ? 0 : 21;
}

// The state of the child's main thread ('Z': it has ended, while other threads keep the
// process), or 0 once the process is gone.
char mainThreadState(qint64 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

struct Outcome {
  int code = -1;
  int told = -1;
  int stalled = -1;     // the window's thread stopped answering (1) or not (0)
  QString secondStart;  // what a second start said, in the last case
  int secondStatus = -1;
};

Outcome giveUp(HungFolder& hung, const char* name) {
  Outcome out;
  QTemporaryDir home;
  QDir().mkpath(home.path() + QStringLiteral("/Documents"));
  const QString toldFile = home.path() + QStringLiteral("/told");
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KV_EXIT_SCENARIO"), QStringLiteral("GiveUpWhileTheSessionIsStuck"));
  env.insert(QString::fromLatin1(kCaseVariable), QString::fromLatin1(name));
  env.insert(QString::fromLatin1(kHomeVariable), home.path());
  env.insert(QString::fromLatin1(kToldVariable), toldFile);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start();
  if (!child.waitForStarted(30000)) return out;
  if (thenOf(name) == Then::AfterTheEndsBound) {
    // Its end has passed its bound: its main thread has ended, the threads held in the
    // folder keep the process (and its lock).
    const bool ending = xtest::pollUntil([&] {
      return child.state() == QProcess::NotRunning || mainThreadState(child.processId()) == 'Z';
    }, 6000);
    if (ending && child.state() != QProcess::NotRunning) {
      QProcess second;
      QProcessEnvironment viewer = QProcessEnvironment::systemEnvironment();
      viewer.remove(QStringLiteral("KV_EXIT_SCENARIO"));
      viewer.insert(QStringLiteral("HOME"), home.path());
      for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString d = home.path() + QStringLiteral("/") + QString::fromLatin1(var).toLower();
        QDir().mkpath(d);
        QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        viewer.insert(QString::fromLatin1(var), d);
      }
      viewer.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      viewer.insert(QStringLiteral("KORVALUME_DEVICE"), QStringLiteral("127.0.0.1:9"));
      viewer.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
      second.setProcessEnvironment(viewer);
      second.start(xtest::viewerProgram(), {});
      if (second.waitForFinished(60000)) {
        out.secondStart = QString::fromLocal8Bit(second.readAllStandardError());
        out.secondStatus = second.exitCode();
      } else {
        second.kill();
        second.waitForFinished(-1);
      }
    }
    hung.release();  // the folder answers at last
  }
  if (!child.waitForFinished(120000)) {
    hung.release();
    child.kill();
    child.waitForFinished(-1);
    return out;
  }
  out.code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  std::ifstream told(toldFile.toStdString());
  told >> out.told >> out.stalled;
  return out;
}

TEST(GiveUpFolder, GiveUpAnswersAtOnceWhileTheSessionIsStuckAndASecondStartIsToldTheTruth) {
  if (!QFileInfo(xtest::viewerProgram()).isExecutable())
    GTEST_SKIP() << "no program at " << xtest::viewerProgram().toStdString();
  for (const char* name : {"press", "end", "bound"}) {
    SCOPED_TRACE(name);
    HungFolder hung(HungFolder::At::Write, std::string(kTempMarkerA), 60s, false);
    if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse): the folder cannot be hung";
    hung.exportToChildren();
    const Outcome out = giveUp(hung, name);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.stalled, 0) << "the window's thread did not answer within 1 s";
    EXPECT_FALSE(hung.heldToTheBound()) << "something waited on the folder until the test let it go";
    // IMG_1 saved; IMG_2 and IMG_3 given up, and told (a message still being read when the
    // window ended counts as one photo of its own, whatever it carries: the number told
    // may pass the photos missing, never fall short of them).
    const apptest::FolderCount left = apptest::countFolder(hung.backing());
    EXPECT_EQ(left.photos, 1);
    EXPECT_GE(out.told, 3 - left.photos);
    if (thenOf(name) != Then::AfterTheEndsBound) {
      EXPECT_EQ(left.temporaries, 0);
      continue;
    }
    // The process was cut at the end's bound: what the folder held then is the next
    // load's to sweep.
    EXPECT_EQ(out.secondStatus, kExitAlreadyRunning) << out.secondStart.toStdString();
    EXPECT_TRUE(out.secondStart.contains(QStringLiteral("still ending: its save folder has not answered")))
        << out.secondStart.toStdString();
    EXPECT_FALSE(out.secondStart.contains(QStringLiteral("Use its window"))) << out.secondStart.toStdString();
  }
}

}  // namespace give_up_folder_test
