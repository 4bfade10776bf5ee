#pragma once
// Threads for blocking work that nobody waits for when it starts (a HUD's task, a cache
// load). Each is joined once it has finished: by the next start, or at the end of the
// application, which waits for every one still running. Nothing is ever detached: a thread
// left running into the process's exit would work in what the exit destroys.
#include <chrono>
#include <cstddef>
#include <functional>

namespace WorkerThreads {

// Runs fn on a new thread; false (fn not run) when no thread could be made, or once the
// end (endAll) has begun: the caller then does the work itself.
bool start(std::function<void()> fn);

// Waits up to deadline for the running workers (serving hops to the GUI thread meanwhile
// when called there) and joins the finished ones. True when none was left running; the
// others still run, and are still joined later.
bool joinAll(std::chrono::milliseconds deadline);

// The end of the application: nothing starts from now on, and every worker still running
// is waited for, the wait woken by each one's end (they see the end through
// Dispatch::ending and stop), serving hops to the GUI thread meanwhile. Once `tellAfter`
// has passed it logs how many still run and goes on waiting; after `giveUpAfter` it
// returns false with them still running (the application's end then ends the process
// without its exit: Dispatch::endNow). True when every worker has been joined.
bool endAll(std::chrono::milliseconds tellAfter, std::chrono::milliseconds giveUpAfter);

// How long the end waits for a worker that does not end before it gives up (30 s): the
// last resort for a task stuck where nothing the end does can wake it.
std::chrono::milliseconds endGiveUp();
void setEndGiveUp(std::chrono::milliseconds wait);

// The end's one bound (endGiveUp), counted from the moment the quit is decided (the first
// call of startEndClock): every wait of the end, and the quit window's wait for a photo
// landing, takes what is left of it, so that together they never pass it. endTimeLeft is
// the whole bound before the clock starts.
void startEndClock();
std::chrono::milliseconds endTimeLeft();

// Joins the workers that have finished, without waiting for the others.
void joinFinished();

// Workers started and not yet finished.
size_t running();

}  // namespace WorkerThreads
