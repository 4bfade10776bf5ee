#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_testing.h"

namespace kvtest {

// A process of its own that stores through the cache and is held just before the rename
// of one of its writes, as a slow folder holds it, until it is killed: by default its
// first write into `folder`. Its other writes go through.
class HeldWriterProcess {
 public:
  // Whether the write of this temporary is the one held; called in the writer, in order.
  using Holds = std::function<bool(const std::string& temporary)>;

  HeldWriterProcess(const std::string& folder, const std::function<void()>& store)
      : HeldWriterProcess(inFolder(folder), store) {}

  HeldWriterProcess(Holds holds, const std::function<void()>& store) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    // The hook goes with the fork; in this process it is taken off at once.
    cacheSetBeforeRenameHook([out = ready[1], holds](const std::string& temp) {
      if (!holds(temp)) return true;
      const char c = 'h';
      if (::write(out, &c, 1) != 1) ::_exit(2);
      for (;;) ::pause();
      return true;
    });
    // No thread of the save queue's holds a lock the child would need (a load's sweep of
    // the save folder runs on one).
    if (!cacheWaitForSaves(std::chrono::seconds(30))) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      store();
      ::_exit(1);  // the store never reached its rename
    }
    cacheSetBeforeRenameHook(nullptr);
    ::close(ready[1]);
    char c = 0;
    // Ends at the child's word, or at its end (the pipe's other end closes with it).
    ssize_t n;
    do n = ::read(ready[0], &c, 1);
    while (n < 0 && errno == EINTR);
    held_ = n == 1;
    ::close(ready[0]);
  }
  ~HeldWriterProcess() { kill(); }

  bool held() const { return pid_ > 0 && held_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  static Holds inFolder(const std::string& folder) {
    return [prefix = folder + "/"](const std::string& temp) { return temp.rfind(prefix, 0) == 0; };
  }

  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace kvtest
