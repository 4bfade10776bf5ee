// A launch beside another process on the same cache folder, in each state that process can
// be in as the launch looks: running (its window can be used: said so at once), ending and
// gone within the launch's short wait (the launch runs), ending and still held in its save
// folder (said so: "still ending", never "use its window"). The other process is a child
// that holds the lock as a viewer does, and ends when the test says.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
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

// A process holding the cache folder's lock: running, or ending (the running byte let go).
// It ends when let go, or when the test process goes.
class OtherViewer {
 public:
  OtherViewer(const QString& cache, bool ending) {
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
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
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
  }
  QTemporaryDir documents_;
  const std::chrono::milliseconds kDefaultWait = timing().instanceEndWait.load();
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
