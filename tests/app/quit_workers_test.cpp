// The end of the application's worker threads, in a child process that really exits: a
// task the application started (a command's step, a worker of its own, a short task on
// the shared pool) and still running at the quit is waited for, the end's wait woken by
// its end; the process never exits under it, not even under one stuck for good. The task
// is held by an ordering, not a time: until the end says it waits for it, or until the
// process's exit has begun (the fault). What happened, in its order, is written to a file
// the test reads after the child has ended.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QtGlobal>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "model/command_runner.h"
#include "platform/defaults_keys.h"
#include "platform/dispatch.h"
#include "platform/user_defaults.h"
#include "platform/worker_threads.h"
#include "ptp/base/timing.h"
#include "quit_window_support.h"
#include "support/qt_test_support.h"

using namespace std::chrono_literals;

namespace quit_workers_test {

constexpr const char* kRecordVariable = "KV_QUIT_WORKERS_RECORD";

// What the child saw, shared by its task, its log handler and its exit handler. Leaked:
// the exit handler and a task the exit runs under still look at it.
struct Watch {
  std::mutex mutex;
  std::condition_variable changed;
  bool endWaits = false;  // the end said it waits for a task still running
  bool exitBegun = false;
  bool taskEnded = false;
};

Watch& watch() {
  static Watch* w = new Watch;
  return *w;
}

// One line of the record, appended at once (no buffer the exit could lose).
void record(const char* line) {
  const char* path = std::getenv(kRecordVariable);
  if (!path) return;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  [[maybe_unused]] auto n = ::write(fd, line, std::strlen(line));
  [[maybe_unused]] auto m = ::write(fd, "\n", 1);
  ::close(fd);
}

QtMessageHandler gPrevious = nullptr;

// The application's log, as it goes to the terminal: the end telling it waits for a task.
void lookAtLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QStringLiteral("the end waits for"))) {
    std::lock_guard lock(watch().mutex);
    watch().endWaits = true;
    watch().changed.notify_all();
  }
  if (gPrevious)
    gPrevious(type, context, text);
  else
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Runs as the process's exit begins; never waits (the test keeps nothing alive).
void exitBegins() {
  std::lock_guard lock(watch().mutex);
  watch().exitBegun = true;
  record(watch().taskEnded ? "exit began, no task running" : "exit began under a task still running");
  watch().changed.notify_all();
}

// The held task: past the end's first wait, until the end says it waits for it.
void heldTask() {
  std::unique_lock lock(watch().mutex);
  record("task started");
  watch().changed.wait(lock, [] { return watch().endWaits || watch().exitBegun; });
  watch().taskEnded = true;
  record(watch().exitBegun ? "task ended after the exit began" : "task ended");
}

// A task stuck where nothing the end does reaches it: only the exit would move it on.
void stuckTask() {
  std::unique_lock lock(watch().mutex);
  record("task started");
  watch().changed.wait(lock, [] { return watch().exitBegun; });
  watch().taskEnded = true;
  record("task ended after the exit began");
}

enum class Started {
  ByACommand,
  OnAWorkerOfItsOwn,
  StuckOnAWorker,
  OnThePoolAfterTheEnd,
  StuckOnThePoolAfterTheEnd,
};

// Connected to the device; the task started and running; Ctrl+Q with nothing to save.
int quitWhileATaskRuns(Started how) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 50ms;  // the end tells long before the task goes on
  // The last resort, after which the end gives a stuck task up, stays far away, but for
  // the stuck one.
  const bool stuck = how == Started::StuckOnAWorker || how == Started::StuckOnThePoolAfterTheEnd;
  Command::setStepQuitWait(stuck ? 100ms : 60s);
  const QString save = kvtest::tempHome() + "/Saved";
  QDir().mkpath(save);
  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
  gPrevious = qInstallMessageHandler(lookAtLog);
  std::atexit(exitBegins);
  if (how == Started::ByACommand) {
    Command::runCommands({CommandBlock([] {
                           heldTask();
                           return int32_t(0);
                         }, QStringLiteral("Writing"))},
                         [](int32_t) {});
  } else if (how == Started::OnThePoolAfterTheEnd) {
    // Queued by what runs after the application's own end (a window going since).
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { Dispatch::global(heldTask); });
  } else if (how == Started::StuckOnThePoolAfterTheEnd) {
    // Queued after the end's own waits (a window going as the application object goes),
    // and stuck where nothing reaches it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { Dispatch::global(stuckTask); });
  } else if (!WorkerThreads::start(how == Started::StuckOnAWorker ? stuckTask : heldTask)) {
    return 5;
  }
  if (how != Started::OnThePoolAfterTheEnd && how != Started::StuckOnThePoolAfterTheEnd && !kvtest::waitUntil([] { return WorkerThreads::running() == 1; }))
    return 6;
  apptest::ctrlQ();
  return QApplication::exec();
}

KV_EXIT_SCENARIO(AStepRunningAtTheQuitEndsBeforeTheExit) { return quitWhileATaskRuns(Started::ByACommand); }
KV_EXIT_SCENARIO(AWorkerRunningAtTheQuitEndsBeforeTheExit) {
  return quitWhileATaskRuns(Started::OnAWorkerOfItsOwn);
}
KV_EXIT_SCENARIO(AStuckWorkerIsGivenUpWithoutTheExit) { return quitWhileATaskRuns(Started::StuckOnAWorker); }
KV_EXIT_SCENARIO(AShortTaskQueuedAfterTheEndEndsBeforeTheExit) {
  return quitWhileATaskRuns(Started::OnThePoolAfterTheEnd);
}
KV_EXIT_SCENARIO(AStuckShortTaskQueuedAfterTheEndIsGivenUpWithoutTheExit) {
  return quitWhileATaskRuns(Started::StuckOnThePoolAfterTheEnd);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Case {
  const char* scenario;
  const char* recorded;
  int status = 0;
};

// A task that ends once the end waits for it ends before the exit begins, a short task
// queued after the application's own end too (the application object's end waits for the
// pool once more). A task stuck where
// nothing reaches it is given up after the end's bound, and then the process ends at once,
// as a quit (status 0), without its exit: the exit never begins under it.
TEST(QuitWorkers, ATaskRunningAtTheQuitEndsBeforeTheProcessExitsAndAStuckOneNeverRunsIntoTheExit) {
  const Case cases[] = {
      {"AStepRunningAtTheQuitEndsBeforeTheExit", "task started\ntask ended\nexit began, no task running\n"},
      {"AWorkerRunningAtTheQuitEndsBeforeTheExit", "task started\ntask ended\nexit began, no task running\n"},
      {"AStuckWorkerIsGivenUpWithoutTheExit", "task started\n"},
      {"AShortTaskQueuedAfterTheEndEndsBeforeTheExit", "task started\ntask ended\nexit began, no task running\n"},
      // Past what is left of the end's bound as the application object goes: ended at once,
      // with a failure's status, as main's own is not known there.
      {"AStuckShortTaskQueuedAfterTheEndIsGivenUpWithoutTheExit", "task started\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    char folder[] = "/tmp/kv-quit-workers-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/record";
    ::setenv(kRecordVariable, path.c_str(), 1);
    EXPECT_EQ(kvtest::runExitScenario(c.scenario, 120s), c.status);
    ::unsetenv(kRecordVariable);
    EXPECT_EQ(readAll(path), c.recorded);
    ::unlink(path.c_str());
    ::rmdir(folder);
  }
}

// The device accepts the connection and then answers nothing: the connect's step waits for
// the reply to the starting session's first request, for longer than the test lets the
// child live. Quit from the menu: the quit window counts the session still starting;
// "Quit Now", "Quit and Lose Them"; the end stops the session, which closes its link, the
// step's wait ends at once, and the process exits with no worker left.
KV_EXIT_SCENARIO(AConnectWaitingForTheDeviceEndsAtTheQuit) {
  timing().quitWait = 50ms;
  timing().receiveTimeout = 3600s;
  const QString save = kvtest::tempHome() + "/Saved";
  QDir().mkpath(save);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  sim.setStalled(true);
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  QWidget* connectWindow = nullptr;
  if (!kvtest::waitUntil([&] { return (connectWindow = apptest::visibleWindow(QStringLiteral("ConnectWindow"))); }))
    return 3;
  kvtest::waitUntil([] { return !UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath).isEmpty(); });
  std::atexit([] {
    record(WorkerThreads::running() == 0 ? "exit began, no task running" : "exit began under a task still running");
  });
  QTest::mouseClick(delegate.connectWindowController()->viewController()->oConnectButton.data(), Qt::LeftButton, {},
                    QPoint(5, 5));
  // The step waits for the device once the device has the request and answers nothing.
  if (!kvtest::waitUntil([&] { return WorkerThreads::running() == 1 && sim.received().size() >= 1; }, 30s)) return 4;
  record("connect waiting");
  QString asked;
  QTimer press;
  apptest::confirmQuitNow(press, asked);
  connectWindow->findChild<QAction*>(QStringLiteral("quitAction"))->trigger();
  return QApplication::exec();
}

TEST(QuitWorkers, AConnectWaitingForAStalledDeviceEndsAtTheQuitWithNoWorkerLeftAtTheExit) {
  char folder[] = "/tmp/kv-quit-workers-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/record";
  ::setenv(kRecordVariable, path.c_str(), 1);
  EXPECT_EQ(kvtest::runExitScenario("AConnectWaitingForTheDeviceEndsAtTheQuit", 120s), 0);
  ::unsetenv(kRecordVariable);
  EXPECT_EQ(readAll(path), "connect waiting\nexit began, no task running\n");
  ::unlink(path.c_str());
  ::rmdir(folder);
}

}  // namespace quit_workers_test
