#pragma once
// The still pane's hold on its spinner while a raw decodes.
#include <atomic>
#include <functional>
#include <memory>

#include "platform/gui_target.h"

// Whatever becomes of a decode (finished, cancelled, or dropped while it waited), the hold it
// took on the spinner is given back once: the pane's mailbox takes it to the GUI thread.
class StillHudHold {
 public:
  StillHudHold(std::shared_ptr<GuiTarget> target, std::function<void()> release)
      : target_(std::move(target)), release_(std::move(release)) {}
  ~StillHudHold() { release(); }
  void release() {
    if (!released_.exchange(true)) target_->post(std::move(release_));
  }
  StillHudHold(const StillHudHold&) = delete;
  StillHudHold& operator=(const StillHudHold&) = delete;

 private:
  std::shared_ptr<GuiTarget> target_;
  std::function<void()> release_;
  std::atomic<bool> released_{false};
};
