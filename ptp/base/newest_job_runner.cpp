/*
 * A mutex guards the pending slot, the flags and the thread; the generation and the cancel flag
 * are atomics that a job reads without the lock. submit, advance and stop all go through
 * advanceLocked, and run takes one pending job at a time.
 */
#include "ptp/base/newest_job_runner.h"

#include <pthread.h>

#include <utility>

NewestJobRunner::NewestJobRunner(std::string threadName) : threadName_(std::move(threadName)) {}

NewestJobRunner::~NewestJobRunner() { stop(); }

NewestJobRunner::Job NewestJobRunner::advanceLocked(uint64_t& generation) {
  // fetch_add returns the old value, so the first generation handed out is 1.
  generation = generation_.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (inFlight_) cancelInFlight_.store(true, std::memory_order_release);
  Job dropped = pending_ ? std::move(pending_->job) : Job();
  pending_.reset();
  return dropped;
}

uint64_t NewestJobRunner::submit(Job job) {
  uint64_t generation = 0;
  std::unique_lock lock(mutex_);
  Job dropped = advanceLocked(generation);
  if (!stopping_ && job) {
    pending_ = Pending{std::move(job), generation};
    // The thread is made on the first submit. After stop() has moved it out, stopping_ keeps this
    // line from making another.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
  }
  lock.unlock();
  // The replaced job's captures (image bytes) are released outside the lock.
  dropped = nullptr;
  return generation;
}

uint64_t NewestJobRunner::advance() {
  uint64_t generation = 0;
  std::unique_lock lock(mutex_);
  Job dropped = advanceLocked(generation);
  lock.unlock();
  dropped = nullptr;
  return generation;
}

uint64_t NewestJobRunner::generation() const { return generation_.load(std::memory_order_acquire); }

bool NewestJobRunner::isCurrent(uint64_t generation) const {
  return generation == generation_.load(std::memory_order_acquire);
}

size_t NewestJobRunner::jobsAlive() const {
  std::lock_guard lock(mutex_);
  return (inFlight_ ? 1u : 0u) + (pending_ ? 1u : 0u);
}

void NewestJobRunner::stop() {
  uint64_t generation = 0;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  Job dropped = advanceLocked(generation);
  // It is moved out under the lock so the join happens unlocked: the worker needs the lock to see
  // stopping_ and return.
  std::thread worker = std::move(thread_);
  wake_.notify_all();
  lock.unlock();
  dropped = nullptr;
  if (worker.joinable()) worker.join();
}

void NewestJobRunner::run() {
  // Linux keeps at most 15 characters of a thread's name.
  pthread_setname_np(pthread_self(), threadName_.substr(0, 15).c_str());
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
    if (stopping_) return;
    Pending next = std::move(*pending_);
    pending_.reset();
    inFlight_ = true;
    // It is cleared before the job starts, so a cancel meant for the previous job does not reach
    // this one.
    cancelInFlight_.store(false, std::memory_order_release);
    lock.unlock();
    next.job(next.generation, cancelInFlight_);
    next.job = nullptr;  // captures go before the slot is given back
    lock.lock();
    inFlight_ = false;
  }
}
