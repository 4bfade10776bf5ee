#pragma once
// Holds the cache's writer just before it renames a file of given bytes into a folder,
// until the test lets it go: the test can look at the cache while a photo is being written.
// The state outlives the test's frame (the worker may still hold the hook), and the pause
// opens by itself when it goes out of scope, so an early failure never leaves a writer held.
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "ptp/cache/cache_testing.h"

class RenamePause {
 public:
  RenamePause(std::string folder, std::set<std::string> texts) : state_(std::make_shared<State>()) {
    state_->holdAt = std::move(texts);
    cacheSetBeforeRenameHook([s = state_, folder = std::move(folder)](const std::string& temp) {
      if (temp.rfind(folder, 0) != 0) return true;
      std::ifstream f(temp, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(f), {}};
      std::unique_lock lock(s->mutex);
      if (!s->holdAt.count(text)) return true;
      s->reached.insert(text);
      s->changed.notify_all();
      s->changed.wait_for(lock, kBound, [&] { return s->open || s->released.count(text) != 0; });
      return true;
    });
  }
  ~RenamePause() {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = true;
      state_->changed.notify_all();
    }
    cacheSetBeforeRenameHook(nullptr);
  }
  RenamePause(const RenamePause&) = delete;
  RenamePause& operator=(const RenamePause&) = delete;

  // True once the writer is held at the rename of `text` (false when the bound passed first).
  bool reached(const std::string& text) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, kBound, [&] { return state_->reached.count(text) != 0; });
  }
  void release(const std::string& text) {
    std::lock_guard lock(state_->mutex);
    state_->released.insert(text);
    state_->changed.notify_all();
  }

 private:
  static constexpr std::chrono::seconds kBound{20};
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> holdAt, reached, released;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};
