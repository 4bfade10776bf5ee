// A launch whose kept save folder does not answer (a network share out of reach: the
// computer has joined the device's own Wi-Fi network), in a child process, the folder
// served by the test and hung before the launch: the Connect window comes up and its
// thread answers while the folder hangs; once the folder answers, what the launch finds is
// told: a folder that is there is taken, one that is gone is asked for, and a folder the
// user chose meanwhile stands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QtDebug>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/app_delegate.h"
#include "app_support.h"
#include "gui_answers.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "platform/worker_threads.h"
#include "support/hung_folder.h"
#include "support/qt_test_support.h"

using namespace std::chrono_literals;

namespace launch_folder_test {

using kvtest::HungFolder;

constexpr const char* kCaseVariable = "KV_LAUNCH_FOLDER_CASE";

std::atomic<bool> gFolderTold{false};
QtMessageHandler gPrevious = nullptr;

// The launch's word on the kept folder, as the log has it.
void watchLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QStringLiteral("Set Korvalume folder path to "))) gFolderTold = true;
  if (gPrevious) gPrevious(type, context, message);
}

KV_EXIT_SCENARIO(LaunchWithTheSaveFolderHung) {
  const QString theCase = qEnvironmentVariable(kCaseVariable);
  const bool there = theCase == QStringLiteral("there"), chosen = theCase == QStringLiteral("chosen");
  const QString kept = QString::fromStdString(HungFolder::Remote::folder()) + QStringLiteral("/Saved");
  const QString other = kvtest::tempHome() + QStringLiteral("/Other");
  QDir().mkpath(other);
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setObject(kept.toUtf8(), kDefaultsSandboxBookmark);
  defaults.setObject(kept, kDefaultsSaveFolderPath);
  int asked = 0;
  Utilities::setFolderChooser([&] {
    ++asked;
    return other;
  });
  gPrevious = qInstallMessageHandler(watchLog);
  // From now on the folder answers nothing, until the test lets it go.
  HungFolder::Remote::arm();
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  // Posted from here, where the program's event loop would begin: the launch builds and
  // shows the window on this thread first, which under load takes over a second and is not
  // a wait on the folder. A launch that asked the folder itself would stay in that call
  // until the folder's bound, and the case says so (heldToTheBound).
  apptest::GuiAnswers answers([] { HungFolder::Remote::release(); });
  if (!kvtest::waitUntil([] { return apptest::visibleWindow(QStringLiteral("ConnectWindow")) != nullptr; })) return 3;
  // The launch has asked the folder: it hangs now.
  if (!kvtest::waitUntil([] { return HungFolder::Remote::hung(); }, 30s)) return 4;
  // The window answers while the folder hangs, as long as a user would wait for it.
  const size_t before = answers.answered();
  kvtest::waitUntil([&] { return answers.stalled() || answers.answered() >= before + 25; }, 20s);
  if (answers.stalled()) {
    std::fprintf(stderr, "the window's thread did not answer while the save folder hung\n");
    return 5;
  }
  if (asked != 0 || gFolderTold) return 6;  // nothing is known of the folder yet
  if (!apptest::visibleWindow(QStringLiteral("ConnectWindow"))) return 7;
  // The user picks another folder meanwhile (as the settings' Choose does): that stands.
  if (chosen) {
    Utilities::selectSaveDataDirectory();
    if (asked != 1 || !kvtest::waitUntil([&] { return defaults.stringForKey(kDefaultsSaveFolderPath) == other; }))
      return 14;
  }
  HungFolder::Remote::release();
  // Once it answers, what was found is told.
  if (chosen) {
    // The look has ended, and what it found is applied or dropped by now.
    if (!kvtest::waitUntil([] { return WorkerThreads::running() == 0; })) return 15;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    if (asked != 1 || gFolderTold || defaults.stringForKey(kDefaultsSaveFolderPath) != other) return 16;
  } else if (there) {
    if (!kvtest::waitUntil([] { return gFolderTold.load(); })) return 8;
    if (asked != 0 || defaults.stringForKey(kDefaultsSaveFolderPath) != kept) return 9;
  } else {
    if (!kvtest::waitUntil([&] { return asked == 1; })) return 10;
    if (!kvtest::waitUntil([&] { return defaults.stringForKey(kDefaultsSaveFolderPath) == other; })) return 11;
  }
  if (answers.stalled()) return 12;
  answers.stop();
  QTimer::singleShot(0, &delegate, &AppDelegate::quit);
  return QApplication::exec() == 0 ? 0 : 13;
}

TEST(LaunchFolder, WithTheSaveFolderHungTheConnectWindowAnswersAndWhatIsFoundIsToldOnceKnown) {
  for (const char* c : {"there", "gone", "chosen"}) {
    SCOPED_TRACE(c);
    HungFolder hung(HungFolder::At::Any, std::string(), 30s, false);
    if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse): the folder cannot be hung";
    if (std::string(c) != "gone") {
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(hung.backing() + "/Saved")));
    }
    hung.exportToChildren();
    ::setenv(kCaseVariable, c, 1);
    EXPECT_EQ(kvtest::runExitScenario("LaunchWithTheSaveFolderHung", 120s), 0);
    ::unsetenv(kCaseVariable);
    EXPECT_FALSE(hung.heldToTheBound()) << "something waited on the folder until the test let it go";
  }
}

}  // namespace launch_folder_test
