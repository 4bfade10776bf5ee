#pragma once
// Holds the cache's writes into one folder just before their rename, as a slow USB stick or
// network folder holds the sync, until released. The hold is bounded (3 s unless the test
// says longer), so that a thread stuck behind it is reported by its test rather than hung. The state outlives this
// object: a writer may still be leaving the hook when the test ends.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "ptp/cache/cache_testing.h"

namespace kvtest {

class HeldFolder {
 public:
  explicit HeldFolder(const std::string& folder, std::chrono::seconds bound = std::chrono::seconds(3))
      : state_(std::make_shared<State>()) {
    cacheSetBeforeRenameHook([state = state_, prefix = folder + "/", bound](const std::string& temp) {
      if (temp.rfind(prefix, 0) != 0) return true;
      std::unique_lock lock(state->mutex);
      ++state->held;
      state->changed.notify_all();
      state->changed.wait_for(lock, bound, [&] { return state->released; });
      --state->held;
      return true;
    });
  }
  ~HeldFolder() {
    release();
    cacheSetBeforeRenameHook(nullptr);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Until a write is held, or the bound passes.
  void waitHeld() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::seconds(30), [this] { return state_->held > 0; });
  }
  bool held() {
    std::lock_guard lock(state_->mutex);
    return state_->held > 0;
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kvtest
