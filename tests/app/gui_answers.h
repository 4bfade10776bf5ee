#pragma once
// Whether the GUI thread answers while a test runs: a thread of its own posts an event to
// it again and again and waits for each to run. One that has not run within the bound (1 s)
// is a stall: `onStall` runs once, on that thread (a test lets its folder go there, so that
// a GUI thread stuck in it comes back and the test can end and say so).
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace apptest {

class GuiAnswers {
 public:
  explicit GuiAnswers(std::function<void()> onStall = {},
                      std::chrono::milliseconds bound = std::chrono::milliseconds(1000))
      : onStall_(std::move(onStall)), bound_(bound) {
    thread_ = std::thread([this] { run(); });
  }
  ~GuiAnswers() { stop(); }
  GuiAnswers(const GuiAnswers&) = delete;
  GuiAnswers& operator=(const GuiAnswers&) = delete;

  // Stops posting (GUI thread or any other: it never waits for the GUI thread).
  void stop() {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopped = true;
    }
    state_->cv.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool stalled() const { return stalled_.load(); }
  // Posts that ran.
  size_t answered() const { return answered_.load(); }
  std::chrono::milliseconds longest() const { return longest_.load(); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t ran = 0;  // the last post that ran
    bool stopped = false;
  };

  void run() {
    std::shared_ptr<State> state = state_;
    for (uint64_t post = 1;; ++post) {
      const auto sent = std::chrono::steady_clock::now();
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [state, post] {
            {
              std::lock_guard lock(state->mutex);
              state->ran = post;
            }
            state->cv.notify_all();
          },
          Qt::QueuedConnection);
      std::unique_lock lock(state->mutex);
      const bool inTime = state->cv.wait_for(lock, bound_, [&] { return state->ran >= post || state->stopped; });
      if (!inTime && !stalled_.exchange(true) && onStall_) {
        lock.unlock();
        onStall_();
        lock.lock();
      }
      state->cv.wait(lock, [&] { return state->ran >= post || state->stopped; });
      if (state->stopped) return;
      ++answered_;
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
      if (waited > longest_.load()) longest_ = waited;
      // The next post a little later: the GUI thread is not kept busy by the looking.
      state->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return state->stopped; });
      if (state->stopped) return;
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::function<void()> onStall_;
  std::chrono::milliseconds bound_;
  std::atomic<bool> stalled_{false};
  std::atomic<size_t> answered_{0};
  std::atomic<std::chrono::milliseconds> longest_{std::chrono::milliseconds(0)};
  std::thread thread_;
};

}  // namespace apptest
