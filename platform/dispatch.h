#pragma once
// Hops between threads: the GUI thread ("main queue"), a pool for short work ("global
// queue"). Serial queues are DispatchQueue (dispatch_queue.h).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Dispatch {

// True on the thread that runs the application's event loop.
bool isMainThread();

// Queues fn to the GUI thread and returns at once. Dropped when there is no application;
// blocks still queued when the application object goes are dropped, not run, then.
void main(std::function<void()> fn);

// Runs fn on the GUI thread and waits for it; direct when already there. Returns false
// (fn not run) when there is no application or it is being torn down. Never call it from
// a thread the GUI thread may be waiting for while holding what the GUI thread needs;
// GUI-thread waits in this layer run pending mainSync calls so the usual case (the GUI
// thread stopping a worker that is hopping to it) cannot deadlock.
bool mainSync(const std::function<void()>& fn);

// Short CPU work on the shared pool (capped at the core count; never block in it).
void global(std::function<void()> fn);

// Waits until the pool is idle or the deadline passes; true when idle.
bool waitForGlobal(std::chrono::milliseconds deadline);

// The end of the application: waits as waitForGlobal, then ends and joins the pool's idle
// threads. True when nothing was left running.
bool endGlobal(std::chrono::milliseconds deadline);

// The end of the application has begun: tasks see it and stop what only served a window
// (a wait for the display ends; a decode for a gone window is skipped). Any thread; once
// begun it stays begun. `whenEnding` runs fn at the beginning of the end (at once when it
// has begun already), on the thread that begins it: a waiter's condition is woken by it.
void beginEnd();
bool ending();
void whenEnding(std::function<void()> fn);

// The end of the application: waits, serving mainSync calls, until the pool has run every
// task queued (the tasks see the end and stop), then ends and joins its threads. Logs what
// is still running once `tellAfter` has passed, and goes on waiting; after `giveUpAfter`
// returns false with tasks still running (the application's end then ends the process at
// once: endNow). True when the pool has ended. Called once more as the application object
// goes, for tasks queued since.
bool endGlobalWhenDone(std::chrono::milliseconds tellAfter, std::chrono::milliseconds giveUpAfter);

// The last resort of the end, once a task has not ended within the end's bound: the
// process ends at once with `status`, without its exit (no static destruction, no atexit
// handler), so the thread still running never works in what the exit destroys. Output is
// flushed first.
[[noreturn]] void endNow(int status);

// The name the pool's threads carry.
inline constexpr const char* kGlobalThreadName = "kv-global";

// GUI thread: runs the mainSync calls waiting right now. Called by the event loop and by
// the GUI-thread waits of this layer; harmless anywhere else (does nothing off the GUI thread).
void drainMainSync();

// Waits on cv until done() holds (lock held by the caller). On the GUI thread the wait is
// sliced and pending mainSync calls run between slices, so a worker that hops to the GUI
// thread while the GUI thread waits for it still finishes.
void waitDraining(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  const std::function<bool()>& done);

// Tests: runs in main() on the queueing thread between queueing a block and waking the GUI
// thread, to widen that window. Empty by default.
void setAfterQueueHookForTesting(std::function<void()> hook);

}  // namespace Dispatch
