#pragma once
// Slows every cache write into one folder by a fixed delay just before its rename, as a
// USB stick or a network folder delays each sync: the writer's thread waits, everything
// else goes on. Unlike HeldFolder nothing is held until released; each save simply takes
// longer. The state outlives this object: a writer may still be inside the delay when the
// test ends, and a destroyed SlowFolder cuts the delays still running short.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "ptp/cache/cache_testing.h"

namespace kvtest {

class SlowFolder {
 public:
  SlowFolder(const std::string& folder, std::chrono::milliseconds delay) : state_(std::make_shared<State>()) {
    cacheSetBeforeRenameHook([state = state_, prefix = folder + "/", delay](const std::string& temp) {
      if (temp.rfind(prefix, 0) != 0) return true;
      std::unique_lock lock(state->mutex);
      ++state->saves;
      state->changed.wait_for(lock, delay, [&] { return state->ended; });
      return true;
    });
  }
  ~SlowFolder() {
    {
      std::lock_guard lock(state_->mutex);
      state_->ended = true;
      state_->changed.notify_all();
    }
    cacheSetBeforeRenameHook(nullptr);
  }
  SlowFolder(const SlowFolder&) = delete;
  SlowFolder& operator=(const SlowFolder&) = delete;

  // Saves that reached the delay so far.
  int saves() {
    std::lock_guard lock(state_->mutex);
    return state_->saves;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int saves = 0;
    bool ended = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kvtest
