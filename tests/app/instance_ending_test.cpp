// A launch beside another process on the same cache folder, in each state that process can
// be in as the launch looks: running (its window can be used: said so at once), ending and
// gone within the launch's short wait (the launch runs), ending and still held in its save
// folder (said so: "still ending", never "use its window"), running but answering no
// question (killed while held in its save folder: said so, never "use its window"), and
// beginning its end while it is asked ("still ending"). The other process is a child that
// holds the lock as a viewer does, and ends when the test says.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/single_instance.h"
#include "model/utilities.h"
#include "platform/paths.h"
#include "ptp/base/timing.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace instance_ending_test {

// What the other process does with a launch's question whether it answers.
enum class Asked {
  NotListening,    // it is not asked (a viewer of before)
  Silent,          // asked, it never answers (its threads gone but one held in a folder)
  EndsWhileAsked,  // asked, it begins its end (the running byte goes) and answers nothing
};

// A process holding the cache folder's lock: running, or ending (the running byte let go).
// It ends when let go, or when the test process goes.
class OtherViewer {
 public:
  OtherViewer(const QString& cache, bool ending, Asked asked = Asked::NotListening) {
    QDir().mkpath(cache);
    const std::string path = QFile::encodeName(QDir(cache).filePath(QString::fromLatin1(kInstanceLockName))).toStdString();
    int ready[2], go[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only system calls here: the parent's threads are not in this copy.
      ::close(ready[0]);
      ::close(go[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &whole) != 0) ::_exit(2);
      if (ending) {
        struct flock running {};
        running.l_type = F_UNLCK;
        running.l_whence = SEEK_SET;
        running.l_start = kLockRunningByte;
        running.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &running) != 0) ::_exit(3);
      }
      const int listening = asked == Asked::NotListening ? -1 : listenForLaunches(fd);
      if (asked != Asked::NotListening && listening < 0) ::_exit(5);
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
      if (asked == Asked::EndsWhileAsked) {
        // A launch asks: the end begins, and the question is closed unanswered. Let go
        // before any launch asks, it ends.
        pollfd p[2] = {{listening, POLLIN, 0}, {go[0], POLLIN, 0}};
        while (::poll(p, 2, -1) < 0) {
        }
        if (p[1].revents != 0) ::_exit(0);
        struct flock running {};
        running.l_type = F_UNLCK;
        running.l_whence = SEEK_SET;
        running.l_start = kLockRunningByte;
        running.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &running) != 0) ::_exit(6);
        const int launch = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (launch >= 0) ::close(launch);
      }
      char answer;
      (void)!::read(go[0], &answer, 1);  // until let go, or the test process is gone
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char byte = 0;
    held_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~OtherViewer() { letGo(); }
  bool held() const { return held_; }
  // Ends it (its lock goes with it).
  void letGo() {
    if (go_ >= 0) ::close(go_);
    go_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool held_ = false;
};

class InstanceEnding : public ::testing::Test {
 protected:
  void SetUp() override { Paths::setDocumentsDirectory(documents_.path()); }
  void TearDown() override {
    Paths::setDocumentsDirectory(QString());
    timing().instanceEndWait = kDefaultWait;
    timing().instanceAnswerWait = kDefaultAnswerWait;
  }
  QTemporaryDir documents_;
  const std::chrono::milliseconds kDefaultWait = timing().instanceEndWait.load();
  const std::chrono::milliseconds kDefaultAnswerWait = timing().instanceAnswerWait.load();
};

TEST_F(InstanceEnding, ALaunchIsToldWhetherTheOtherViewerRunsOrIsStillEndingAndRunsOnceItHasEnded) {
  const QString cache = Utilities::cacheFolderPath();
  {
    SCOPED_TRACE("running: its window is there to use, said at once");
    OtherViewer other(cache, false);
    ASSERT_TRUE(other.held());
    timing().instanceEndWait = std::chrono::hours(1);  // a launch that waited would not come back
    kvtest::StderrCapture said;
    EXPECT_FALSE(claimSingleInstance());
    const std::string text = said.text();
    EXPECT_NE(text.find("is already running"), std::string::npos) << text;
    EXPECT_NE(text.find("Use its window"), std::string::npos) << text;
  }
  {
    SCOPED_TRACE("ending, still held in its save folder once the launch has waited");
    OtherViewer other(cache, true);
    ASSERT_TRUE(other.held());
    timing().instanceEndWait = 50ms;
    kvtest::StderrCapture said;
    EXPECT_FALSE(claimSingleInstance());
    const std::string text = said.text();
    EXPECT_NE(text.find("still ending: its save folder has not answered"), std::string::npos) << text;
    EXPECT_EQ(text.find("Use its window"), std::string::npos) << text;
    EXPECT_EQ(text.find("is already running"), std::string::npos) << text;
  }
  {
    SCOPED_TRACE("running but answering nothing (killed, a thread held in its save folder)");
    OtherViewer other(cache, false, Asked::Silent);
    ASSERT_TRUE(other.held());
    timing().instanceAnswerWait = 100ms;
    kvtest::StderrCapture said;
    EXPECT_FALSE(claimSingleInstance());
    const std::string text = said.text();
    EXPECT_NE(text.find("does not answer"), std::string::npos) << text;
    EXPECT_EQ(text.find("Use its window"), std::string::npos) << text;
    EXPECT_EQ(text.find("is already running"), std::string::npos) << text;
  }
  {
    SCOPED_TRACE("its end begins while it is asked: still ending, said as such");
    OtherViewer other(cache, false, Asked::EndsWhileAsked);
    ASSERT_TRUE(other.held());
    timing().instanceAnswerWait = std::chrono::hours(1);  // its close of the question ends the wait
    kvtest::StderrCapture said;
    EXPECT_FALSE(claimSingleInstance());
    const std::string text = said.text();
    EXPECT_NE(text.find("still ending: its save folder has not answered"), std::string::npos) << text;
    EXPECT_EQ(text.find("Use its window"), std::string::npos) << text;
  }
  {
    SCOPED_TRACE("ending, and gone while the launch waits: the launch runs");
    OtherViewer other(cache, true);
    ASSERT_TRUE(other.held());
    timing().instanceEndWait = std::chrono::hours(1);  // the other's end ends the wait
    bool claimed = false;
    std::thread launch([&] { claimed = claimSingleInstance(); });
    other.letGo();
    launch.join();
    EXPECT_TRUE(claimed);
    // This process holds it now, running: a third launch's look finds a running viewer.
    EXPECT_FALSE(folderLockEnding(cache));
  }
}

}  // namespace instance_ending_test
