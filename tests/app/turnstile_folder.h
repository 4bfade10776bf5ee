#pragma once
// Holds the cache's writes into one folder just before their rename and lets them through
// one at a time, as the test says: a backlog on a slow folder whose every save ends where
// the test wants it to (between the quit window's look and a press). Waits are bounded, so
// a writer stuck behind it is reported by its test rather than hung. The state outlives
// this object: a writer may still be leaving the hook when the test ends.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "ptp/cache/cache_testing.h"

namespace apptest {

class TurnstileFolder {
 public:
  explicit TurnstileFolder(const std::string& folder) : state_(std::make_shared<State>()) {
    cacheSetBeforeRenameHook([state = state_, prefix = folder + "/"](const std::string& temp) {
      if (temp.rfind(prefix, 0) != 0) return true;
      std::unique_lock lock(state->mutex);
      ++state->arrived;
      state->changed.notify_all();
      state->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state->open || state->passes > 0; });
      if (state->passes > 0) --state->passes;
      return true;
    });
  }
  ~TurnstileFolder() {
    open();
    cacheSetBeforeRenameHook(nullptr);
  }
  TurnstileFolder(const TurnstileFolder&) = delete;
  TurnstileFolder& operator=(const TurnstileFolder&) = delete;

  // Until the n-th write has come to its rename (counting from the first); false when the
  // bound passed first.
  bool waitArrived(int n) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->arrived >= n; });
  }
  // The write at the rename goes on.
  void letOne() {
    std::lock_guard lock(state_->mutex);
    ++state_->passes;
    state_->changed.notify_all();
  }
  // Every write goes on, from now on.
  void open() {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0, passes = 0;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace apptest
