#pragma once
// Holds the first open of a file in one folder, as a network folder or a spun-down disk
// holds a read, until released: the kernel keeps the opening thread waiting (fanotify's
// permission events) while every other open there goes through at once. The hold is
// bounded (10 s), so that a thread stuck behind it is reported by its test rather than
// hung. Needs the right to watch the file system (root); available() says whether it
// could be set up.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kvtest {

class HeldOpens {
 public:
  explicit HeldOpens(const std::string& folder) {
    fan_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (fan_ < 0 || wake_ < 0 ||
        ::fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0) {
      closeFds();
      return;
    }
    thread_ = std::thread([this] { listen(); });
  }
  ~HeldOpens() {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      const uint64_t one = 1;
      (void)!::write(wake_, &one, sizeof one);
      thread_.join();
    }
    closeFds();  // lets every open still waiting go on
  }
  HeldOpens(const HeldOpens&) = delete;
  HeldOpens& operator=(const HeldOpens&) = delete;

  bool available() const { return fan_ >= 0; }

  // Until an open is held, or the bound passes.
  bool waitHeld(std::chrono::seconds bound = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return heldFd_ >= 0; });
  }
  bool held() {
    std::lock_guard lock(mutex_);
    return heldFd_ >= 0;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }

 private:
  void answer(int fd) {
    fanotify_response r{fd, FAN_ALLOW};
    (void)!::write(fan_, &r, sizeof r);
    ::close(fd);
  }

  void listen() {
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
      pollfd fds[2] = {{fan_, POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(fds, 2, 50);
      if (fds[1].revents & POLLIN) {
        uint64_t n;
        (void)!::read(wake_, &n, sizeof n);
      }
      {
        std::lock_guard lock(mutex_);
        const bool bound = std::chrono::steady_clock::now() - started > std::chrono::seconds(10);
        if (heldFd_ >= 0 && (released_ || stopping_ || bound)) {
          answer(heldFd_);
          heldFd_ = -2;  // one hold only
          changed_.notify_all();
        }
        if (stopping_) return;
      }
      if (!(fds[0].revents & POLLIN)) continue;
      alignas(fanotify_event_metadata) char buffer[4096];
      const ssize_t got = ::read(fan_, buffer, sizeof buffer);
      if (got <= 0) continue;
      auto* m = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = got; FAN_EVENT_OK(m, left); m = FAN_EVENT_NEXT(m, left)) {
        if (m->fd < 0) continue;
        if (!(m->mask & FAN_OPEN_PERM)) {
          ::close(m->fd);
          continue;
        }
        std::lock_guard lock(mutex_);
        if (heldFd_ == -1 && !released_) {
          heldFd_ = m->fd;
          changed_.notify_all();
        } else {
          answer(m->fd);
        }
      }
    }
  }

  void closeFds() {
    if (fan_ >= 0) ::close(fan_);
    if (wake_ >= 0) ::close(wake_);
    fan_ = wake_ = -1;
  }

  int fan_ = -1;
  int wake_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int heldFd_ = -1;  // -1: none yet, -2: held and let go
  bool released_ = false;
  bool stopping_ = false;
};

}  // namespace kvtest
