#include "platform/worker_threads.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <QtDebug>

#include "platform/dispatch.h"

namespace {

struct Worker {
  std::thread thread;
  bool finished = false;
};

// Never destroyed: it is looked at until the process's end.
struct Registry {
  std::mutex mutex;
  std::condition_variable finished;
  std::list<Worker> workers;
  bool ended = false;  // the end has begun: nothing starts any more
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

constexpr std::chrono::milliseconds kSlice{5};

std::atomic<std::chrono::milliseconds> gEndGiveUp{std::chrono::seconds(30)};

size_t runningLocked(const Registry& r) {
  size_t n = 0;
  for (const Worker& w : r.workers)
    if (!w.finished) ++n;
  return n;
}

// One slice of a wait for the workers (lock held): woken by a worker's end, and on the GUI
// thread the hops to it are served between slices (a worker may be waiting for it).
void waitSlice(std::unique_lock<std::mutex>& lock) {
  registry().finished.wait_for(lock, kSlice);
  lock.unlock();
  Dispatch::drainMainSync();
  lock.lock();
}

}  // namespace

namespace WorkerThreads {

// Their last act was to say they have finished: the join is short.
void joinFinished() {
  std::list<Worker> done;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& all = registry().workers;
    for (auto it = all.begin(); it != all.end();) {
      auto next = std::next(it);
      if (it->finished) done.splice(done.end(), all, it);
      it = next;
    }
  }
  for (Worker& w : done)
    if (w.thread.joinable()) w.thread.join();
}

bool start(std::function<void()> fn) {
  if (!fn) return false;
  joinFinished();
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.ended) return false;
  r.workers.emplace_back();
  Worker* slot = &r.workers.back();
  try {
    slot->thread = std::thread([slot, fn = std::move(fn)]() mutable {
      fn();
      fn = nullptr;  // what the work holds goes on this thread, before the join
      {
        std::lock_guard<std::mutex> lock(registry().mutex);
        slot->finished = true;
      }
      registry().finished.notify_all();
    });
  } catch (const std::system_error&) {
    r.workers.pop_back();
    return false;
  }
  return true;
}

bool joinAll(std::chrono::milliseconds deadline) {
  Registry& r = registry();
  const auto end = std::chrono::steady_clock::now() + deadline;
  bool allDone = false;
  {
    std::unique_lock<std::mutex> lock(r.mutex);
    while (!(allDone = runningLocked(r) == 0) && std::chrono::steady_clock::now() < end) waitSlice(lock);
  }
  joinFinished();
  return allDone;
}

bool endAll(std::chrono::milliseconds tellAfter, std::chrono::milliseconds giveUpAfter) {
  Registry& r = registry();
  const auto begun = std::chrono::steady_clock::now();
  bool told = false;
  {
    std::unique_lock<std::mutex> lock(r.mutex);
    r.ended = true;
    for (size_t n; (n = runningLocked(r)) > 0;) {
      const auto waited = std::chrono::steady_clock::now() - begun;
      if (waited >= giveUpAfter) {
        lock.unlock();
        qCritical("quit: %zu background tasks did not end within the end's bound", n);
        joinFinished();
        return false;
      }
      if (!told && waited >= tellAfter) {
        told = true;
        lock.unlock();
        qWarning("quit: %zu background tasks are still running; the end waits for them", n);
        lock.lock();
        continue;
      }
      waitSlice(lock);
    }
  }
  joinFinished();
  return true;
}

std::chrono::milliseconds endGiveUp() { return gEndGiveUp.load(); }

namespace {
std::mutex gClockMutex;
std::optional<std::chrono::steady_clock::time_point> gEndClock;  // when the quit was decided
}  // namespace

void startEndClock() {
  std::lock_guard<std::mutex> lock(gClockMutex);
  if (!gEndClock) gEndClock = std::chrono::steady_clock::now();
}

std::chrono::milliseconds endTimeLeft() {
  const std::chrono::milliseconds bound = endGiveUp();
  std::lock_guard<std::mutex> lock(gClockMutex);
  if (!gEndClock) return bound;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *gEndClock);
  return spent >= bound ? std::chrono::milliseconds(0) : bound - spent;
}
void setEndGiveUp(std::chrono::milliseconds wait) { gEndGiveUp = wait; }

size_t running() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return runningLocked(registry());
}

}  // namespace WorkerThreads
