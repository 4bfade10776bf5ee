#pragma once
// The application tests' fixture: settings, documents and save folder of the test's own,
// the simulator as the device, launching the application and pressing Connect, and the
// process left as the test found it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "app/app_delegate.h"
#include "app/share_connection_view_controller.h"
#include "app_support.h"
#include "model/command_runner.h"
#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/modal.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "ptp/base/object_info.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/connect_run.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "support/alert_support.h"
#include "support/qt_test_support.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/simulator.h"
#include "ui/widgets/flat_button/sy_flat_button.h"
#include "viewer/session/session_list.h"

namespace apptest {

using namespace std::chrono_literals;


inline const QString kConnectWindow = QStringLiteral("ConnectWindow");
inline const QString kCameraWindow = QStringLiteral("ShareCameraWindow");

inline devsim::Bytes jpegBytes(QColor colour) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return devsim::Bytes(out.begin(), out.end());
}

// A new shot as the device announces it: its record, then the whole object.
inline bool pushPhoto(devsim::Simulator& sim, uint32_t id, const char* name) {
  const devsim::Bytes jpeg = jpegBytes(QColor::fromHsv(int(id * 40 % 360), 200, 220));
  PtpObjectInfoStruct r{};
  r.objectId = id;
  r.objectFormat = 0x3801;
  r.objectCompressedSize = static_cast<uint32_t>(jpeg.size());
  objectInfoSetFileName(r, name);
  devsim::Bytes record(kObjectInfoBytes);
  std::memcpy(record.data(), &r, kObjectInfoBytes);
  return sim.sendFrame(15, devsim::makeRelayBody(176, record, kObjectInfoBytes)) && sim.pushPtp(2, 0x1009, jpeg);
}

// A loopback port nothing listens on.
inline int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    timing().heartbeatPeriod = 50ms;
    // Settings of the test's own: what one test chose is not what the next one finds.
    previousSettings = UserDefaults::standardUserDefaults().fileName();
    documentsBefore = QDir(Paths::documentsDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    ASSERT_TRUE(settingsDir.isValid());
    UserDefaults::standardUserDefaults().useFile(settingsDir.path() + "/korvalume-viewer.conf");
    // A save folder by the test's name: the cache loaded for an earlier test's folders is
    // not taken for this one's.
    save = kvtest::tempHome() + "/Pictures/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(QDir().mkpath(save));
    Utilities::setFolderChooser([this] {
      ++asked;
      return answer;
    });
    answer = save;
  }
  void TearDown() override {
    ShareComms::instance().stop();
    linkDisconnect();
    if (sim) sim->stop();
    shareSetMode(ShareModeNone);
    Utilities::setFolderChooser(nullptr);
    leaveTheProcessAsFound();
  }

  // The process as the test found it: the camera window, which closes on the session's end
  // above, gone; no cache load or session-file write still going; the documents (the cache
  // folder, the session file that a later window would offer to load) and the save folders,
  // the cache's records, the held shots, the statuses and the settings of before.
  void leaveTheProcessAsFound() {
    EXPECT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) == nullptr && Modal::depth() == 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Utilities::waitForCacheLoad(30s));
    // A session that offered nothing to load discards the cache of before in the
    // background, file by file: done before the folder goes.
    EXPECT_TRUE(Command::joinRuns(30s));
    SessionList::waitForFileWrites();
    cacheClear();
    QDir documents(Paths::documentsDirectory());
    for (const QFileInfo& f : documents.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
      if (!documentsBefore.contains(f.fileName())) {
        EXPECT_TRUE(f.isDir() ? QDir(f.absoluteFilePath()).removeRecursively() : QFile::remove(f.absoluteFilePath()))
            << f.absoluteFilePath().toStdString();
      }
    EXPECT_TRUE(QDir(kvtest::tempHome() + "/Pictures").removeRecursively());
    takeHeldShareShots();
    Utilities::setCurrentConnectionStatus(0);
    setConnectGeneration(0);
    UserDefaults::standardUserDefaults().useFile(previousSettings);
  }

  std::unique_ptr<AppDelegate> launch() {
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    // The save folder is looked at once the window is up; a folder chosen is kept once checked.
    EXPECT_TRUE(kvtest::waitUntil([&] {
      return visibleWindow(kConnectWindow) != nullptr &&
             (asked > 0 || !UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath).isEmpty()) &&
             !Utilities::saveFolderBeingChecked();
    }));
    return delegate;
  }

  void startDevice(int generation) {
    sim = std::make_unique<devsim::Simulator>(devsim::Simulator::Options{.generation = generation});
    ASSERT_TRUE(sim->start());
  }

  static void pressConnect(AppDelegate& d) {
    SYFlatButton* b = d.connectWindowController()->viewController()->oConnectButton;
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
  }

  // Everything posted so far handled, no alert left open.
  static bool settled(AppDelegate& d, int status) {
    return d.connectWindowController()->viewController()->currentConnectionStatus() == status && Modal::depth() == 0 &&
           kvtest::visibleAlerts().empty() && !d.connectWindowController()->viewController()->isConnecting();
  }

  ScopedTiming restore;
  QTemporaryDir settingsDir{kvtest::tempHome() + "/settings-XXXXXX"};
  QString previousSettings;
  QStringList documentsBefore;
  QString save, answer;
  int asked = 0;
  std::unique_ptr<devsim::Simulator> sim;
};

}  // namespace apptest
