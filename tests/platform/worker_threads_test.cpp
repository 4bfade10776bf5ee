// The end of the application's worker threads, as it happens between its beginning and the
// last worker's end: a worker woken by the end still hops to the GUI thread that waits for
// it, and one it would start then is refused and done by itself, so nothing starts that
// the wait does not cover. In a child process: the end, once begun, stays begun.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/dispatch.h"
#include "platform/worker_threads.h"
#include "support/qt_test_support.h"

using namespace std::chrono_literals;

namespace {

// What the worker saw, in its order; looked at after the end.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  bool woken = false;
  bool hopRan = false, hopOnGuiThread = false;
  bool laterStarted = false, laterRan = false, laterRanOnTheWorker = false;
  bool done = false;
};

// Held until the end begins; then a hop to the GUI thread, then a second worker.
void heldUntilTheEnd(Seen& seen) {
  {
    std::unique_lock lock(seen.mutex);
    seen.changed.wait(lock, [&] { return seen.woken; });
  }
  seen.hopRan = Dispatch::mainSync([&] { seen.hopOnGuiThread = Dispatch::isMainThread(); });
  const std::thread::id self = std::this_thread::get_id();
  auto later = [&seen, self] {
    seen.laterRan = true;
    seen.laterRanOnTheWorker = std::this_thread::get_id() == self;
  };
  seen.laterStarted = WorkerThreads::start(later);
  if (!seen.laterStarted) later();
  seen.done = true;
}

}  // namespace

KV_EXIT_SCENARIO(TheEndWaitsForAWorkerThatHopsAndStartsAnother) {
  static Seen seen;  // outlives the end
  Dispatch::whenEnding([] {
    std::lock_guard lock(seen.mutex);
    seen.woken = true;
    seen.changed.notify_all();
  });
  if (!WorkerThreads::start([] { heldUntilTheEnd(seen); })) return 2;
  Dispatch::beginEnd();
  // The wait is woken by the worker's end, long before its last resort.
  if (!WorkerThreads::endAll(0ms, 60s)) return 3;
  if (!seen.done || WorkerThreads::running() != 0) return 4;
  if (!seen.hopRan || !seen.hopOnGuiThread) return 5;
  if (seen.laterStarted || !seen.laterRan || !seen.laterRanOnTheWorker) return 6;
  // Nothing starts after the end either: the caller does the work.
  if (WorkerThreads::start([] {})) return 7;
  return 0;
}

TEST(WorkerThreadsEnd, AWorkerWokenByTheEndStillHopsToTheGuiThreadAndStartsNothingTheWaitMisses) {
  EXPECT_EQ(kvtest::runExitScenario("TheEndWaitsForAWorkerThatHopsAndStartsAnother", 60s), 0);
}
