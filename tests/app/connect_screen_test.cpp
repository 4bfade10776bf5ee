// What the connect screen tells the user, against the simulator: a close the user makes is
// no loss, a loss the device or the watchdog causes is told once, a failed connect to a named
// address says what failed, one settings window at a time, and quit from under an alert.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/app_delegate.h"
#include "app_fixture.h"
#include "app_support.h"
#include "model/command_runner.h"
#include "model/settings_window_controller.h"
#include "platform/dispatch.h"
#include "platform/property_list.h"
#include "platform/window_registry.h"
#include "ui/widgets/alert/kl_alert.h"
#include "viewer/camera/share_camera_window_controller.h"

namespace connect_screen_test {

using namespace std::chrono_literals;
using apptest::AlertReader;
using apptest::kCameraWindow;
using apptest::kConnectWindow;
using apptest::visibleWindow;

class ConnectScreen : public apptest::App {
 protected:
  void connectAndWaitForTheCameraWindow(AppDelegate& d) {
    pressConnect(d);
    ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) && !visibleWindow(kConnectWindow); }));
  }
};

int settingsWindowCount() {
  int n = 0;
  for (const WindowRegistry::Entry& e : WindowRegistry::orderedWindows())
    n += e.window->windowTitle() == QLatin1String("Settings");
  return n;
}

TEST_F(ConnectScreen, AUserCloseIsNoLossAndADeviceOrWatchdogLossIsToldOnce) {
  startDevice(2);
  // Heartbeats are answered until the test says otherwise: then the watchdog sees a failure.
  auto heartbeatsFail = std::make_shared<std::atomic<bool>>(false);
  sim->setControlHandler(devsim::kOpcodeHeartbeat, [heartbeatsFail](const devsim::ControlRequest&) {
    devsim::ControlReply reply;
    if (heartbeatsFail->load()) reply.result = 0x2002;
    return reply;
  });
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim->port()));
  auto delegate = launch();
  AlertReader alerts;
  struct Case {
    const char* what;
    std::function<void()> end;
    bool toldAsLost;
  } cases[] = {
      // The platform's close request, as the title bar's close button and Alt+F4 send it.
      {"the user closes the window", [] { visibleWindow(kCameraWindow)->close(); }, false},
      {"the device drops the link", [&] { sim->closeClient(); }, true},
      {"the user closes it again", [] { visibleWindow(kCameraWindow)->close(); }, false},
      {"the device stops answering heartbeats", [&] { *heartbeatsFail = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *heartbeatsFail = false;
    const size_t before = alerts.messages().size();
    connectAndWaitForTheCameraWindow(*delegate);
    c.end();
    ASSERT_TRUE(kvtest::waitUntil([&] {
      return !visibleWindow(kCameraWindow) && visibleWindow(kConnectWindow) && !ShareComms::instance().hasPtpQueue() &&
             settled(*delegate, ConnectionStatusDisconnected) && alerts.messages().size() >= before + (c.toldAsLost ? 1 : 0);
    }));
    // The watchdog's report and the session's end both come: anything still on its way arrives.
    QTest::qWait(int(timing().heartbeatPeriod.load().count()) * 3);
    ASSERT_TRUE(kvtest::waitUntil([&] { return settled(*delegate, ConnectionStatusDisconnected); }));
    std::vector<QString> told;
    for (size_t i = before; i < alerts.messages().size(); ++i) told.push_back(alerts.messages()[i].information);
    if (c.toldAsLost)
      EXPECT_EQ(told, std::vector<QString>{QStringLiteral("Connection to Korvalume lost.")});
    else
      EXPECT_TRUE(told.empty()) << told.front().toStdString();
  }
  // And the screen connects again after each.
  *heartbeatsFail = false;
  connectAndWaitForTheCameraWindow(*delegate);
}

TEST_F(ConnectScreen, AFailedConnectToANamedAddressSaysWhatFailed) {
  const int port = apptest::closedPort();
  struct Case {
    std::string value;
    QString says;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(port), QStringLiteral("127.0.0.1 port %1: Connection refused").arg(port)},
      {"127.0.0.1:notaport", QStringLiteral("KORVALUME_DEVICE=\"127.0.0.1:notaport\" is not host:port")},
      {"[::1]:" + std::to_string(port), QStringLiteral("::1 port %1: ").arg(port)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    apptest::DeviceOverride device(c.value);
    auto delegate = launch();
    AlertReader alerts;
    pressConnect(*delegate);
    ASSERT_TRUE(kvtest::waitUntil([&] { return alerts.messages().size() == 1 && settled(*delegate, ConnectionStatusDisconnected); }));
    const QString told = alerts.messages()[0].information;
    EXPECT_TRUE(told.startsWith(QStringLiteral("Unable to connect to Korvalume"))) << told.toStdString();
    EXPECT_TRUE(told.contains(c.says)) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("WiFi network"))) << told.toStdString();
    EXPECT_EQ(connectGeneration(), 0);
    EXPECT_TRUE(visibleWindow(kConnectWindow));
  }
}

TEST_F(ConnectScreen, TheGearAndTheSettingsKeyShowOneSettingsWindowAndBringItToTheFront) {
  auto delegate = launch();
  QWidget* connect = visibleWindow(kConnectWindow);
  SYFlatButton* gear = delegate->connectWindowController()->viewController()->oSettingsButton;
  ASSERT_NE(gear, nullptr);
  QPointer<QWidget> settings;
  for (int press = 0; press < 4; ++press) {
    SCOPED_TRACE(press);
    // The connect window in front, as the user has it when they go back to it.
    connect->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(connect));
    if (press % 2 == 0)
      QTest::mouseClick(gear, Qt::LeftButton, {}, gear->rect().center());
    else
      QTest::keySequence(connect, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    ASSERT_TRUE(kvtest::waitUntil([&] { return settingsWindowCount() >= 1; }));
    QTest::qWait(20);
    EXPECT_EQ(settingsWindowCount(), 1);
    QWidget* front = QApplication::activeWindow();
    ASSERT_TRUE(kvtest::waitUntil([&] { return (front = QApplication::activeWindow()) && front->windowTitle() == "Settings"; }))
        << "the settings window is not in front";
    if (!settings) settings = front;
    EXPECT_EQ(front, settings.data()) << "another settings window";
  }
  // Closed, the next request makes one again.
  settings->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return settingsWindowCount() == 0; }));
  QTest::mouseClick(gear, Qt::LeftButton, {}, gear->rect().center());
  ASSERT_TRUE(kvtest::waitUntil([&] { return settingsWindowCount() == 1; }));
  EXPECT_NE(delegate->settingsWindowController(), nullptr);
}

// The objects "handles.dat" lists, in order.
std::vector<uint32_t> listedObjects() {
  SessionList::waitForFileWrites();
  std::vector<uint32_t> out;
  for (const QVariant& element : propertyListFromFile(SessionList::sessionFilePath()).toList())
    if (const std::optional<PtpObjectInfoStruct> r = sessionRecordForElement(element)) out.push_back(r->objectId);
  return out;
}

QWidget* alertTitled(const QString& title) {
  for (QWidget* a : kvtest::visibleAlerts())
    for (QLabel* l : a->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (l->font().bold() && l->text() == title) return a;
  return nullptr;
}

// The user presses the quit key where they are: in the alert in front.
bool pressQuitIn(QWidget* window) {
  // The window the keyboard goes to: an alert takes it from the window it blocks.
  if (!kvtest::waitUntil([window] {
        if (QApplication::activeWindow() != window) window->activateWindow();
        return QApplication::activeWindow() == window;
      }))
    return false;
  QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_Q));
  return true;
}

struct QuitScenario {
  QString save = kvtest::tempHome() + "/Saved";
  devsim::Simulator sim;
  std::unique_ptr<apptest::DeviceOverride> device;
  AppDelegate delegate;
  bool ended = false;

  bool launch() {
    timing().heartbeatPeriod = 50ms;
    QDir().mkpath(save);
    Utilities::setFolderChooser([this] { return save; });
    if (!sim.start()) return false;
    device = std::make_unique<apptest::DeviceOverride>("127.0.0.1:" + std::to_string(sim.port()));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { ended = true; });
    delegate.applicationDidFinishLaunching();
    return kvtest::waitUntil([] { return visibleWindow(kConnectWindow) != nullptr; }) &&
           kvtest::waitUntil([] { return !UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath).isEmpty(); });
  }
  void pressConnect() {
    QTest::mouseClick(delegate.connectWindowController()->viewController()->oConnectButton.data(), Qt::LeftButton, {},
                      QPoint(5, 5));
  }
  static int stripRows() {
    QWidget* camera = visibleWindow(kCameraWindow);
    QListView* strip = camera ? camera->findChild<QListView*>("oCollectionView") : nullptr;
    return strip && strip->model() ? strip->model()->rowCount() : -1;
  }
};

// Quit while the previous session's question waits: the question counts as unanswered (the
// file keeps the earlier session's objects and this one's), and the application ends through
// its own path.
KV_EXIT_SCENARIO(QuitWhileTheLoadSessionQuestionWaits) {
  QuitScenario s;
  if (!s.launch()) return 2;
  // A first session with two photos, closed by the user.
  s.pressConnect();
  if (!kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; })) return 3;
  apptest::pushPhoto(s.sim, 1, "IMG_1.JPG");
  apptest::pushPhoto(s.sim, 2, "IMG_2.JPG");
  if (!kvtest::waitUntil([] { return QuitScenario::stripRows() == 2; })) return 4;
  {
    AlertReader answers;  // whatever the close brings is answered
    visibleWindow(kCameraWindow)->close();
    if (!kvtest::waitUntil([] {
          return visibleWindow(kConnectWindow) && !ShareComms::instance().hasPtpQueue() && Modal::depth() == 0;
        }))
      return 5;
  }
  if (listedObjects() != std::vector<uint32_t>{1, 2}) return 6;
  // The second session: the question comes up; a photo comes meanwhile; then the quit key.
  bool pushed = false, pressed = false;
  int result = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* question = alertTitled(QStringLiteral("Load Session"));
    if (pressed) {
      // Answered as Cancel, the earlier session is given up and the application goes on.
      if (!question && listedObjects() == std::vector<uint32_t>{3}) {
        std::fprintf(stderr, "the quit key answered the question with Cancel\n");
        QCoreApplication::exit(20);
      }
      return;
    }
    if (!question) return;
    if (!pushed) pushed = apptest::pushPhoto(s.sim, 3, "IMG_3.JPG");
    if (QuitScenario::stripRows() != 1) return;
    pressed = true;
    if (!pressQuitIn(question)) QCoreApplication::exit(21);
  });
  poll.start(2);
  QTimer::singleShot(0, [&] { s.pressConnect(); });
  result = QApplication::exec();
  poll.stop();
  if (result != 0) return result;
  if (!s.ended) return 7;
  const std::vector<uint32_t> listed = listedObjects();
  if (listed != std::vector<uint32_t>({1, 2, 3})) {
    std::fprintf(stderr, "listed:");
    for (uint32_t id : listed) std::fprintf(stderr, " %u", id);
    std::fprintf(stderr, "\n");
    return 8;
  }
  return s.delegate.joinedEveryWorker() ? 0 : 9;
}

// Quit while an alert waits over the connect screen: a message, or a question a background
// step waits on. The question is answered as Cancel, so nothing waits for ever, and the
// application ends through its own path.
int quitWhileAnAlertWaits(bool question) {
  QuitScenario s;
  if (!s.launch()) return 2;
  std::atomic<int> answer{-2};
  bool pressed = false;
  QTimer poll;
  const QString title = question ? QStringLiteral("Format?") : QStringLiteral("Error");
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (pressed) return;
    QWidget* alert = alertTitled(title);
    if (!alert) return;
    pressed = true;
    if (!pressQuitIn(alert)) QCoreApplication::exit(21);
  });
  poll.start(2);
  if (!question) {
    QTimer::singleShot(0, [] { postConnectionStatus({ConnectionStatusSharingDisabled}); });
  } else {
    QTimer::singleShot(0, [&answer] {
      Command::runCommands({CommandBlock([&answer] {
                             std::shared_ptr<KL_Alert> alert;
                             Dispatch::mainSync([&] {
                               alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
                               alert->setTitleText(QStringLiteral("Format?"));
                               alert->setOkButtonText(QStringLiteral("Format"), nullptr);
                               alert->setCancelButtonText(QStringLiteral("Cancel"), nullptr);
                             });
                             answer = alert->blockingShow();
                             return int32_t(0);
                           }, QStringLiteral("Asking"))},
                           [](int32_t) {});
    });
  }
  const int result = QApplication::exec();
  poll.stop();
  if (result != 0) return result;
  if (!s.ended) return 7;
  if (question && answer.load() != AlertResponseCancel) return 8;
  return s.delegate.joinedEveryWorker() ? 0 : 9;
}

KV_EXIT_SCENARIO(QuitWhileAMessageWaits) { return quitWhileAnAlertWaits(false); }
KV_EXIT_SCENARIO(QuitWhileAQuestionWaits) { return quitWhileAnAlertWaits(true); }

TEST(ConnectScreenQuit, QuitWhileTheLoadSessionQuestionWaitsKeepsBothListsAndEnds) {
  EXPECT_EQ(kvtest::runExitScenario("QuitWhileTheLoadSessionQuestionWaits", 30s), 0);
}

TEST(ConnectScreenQuit, QuitWhileAnAlertWaitsAnswersItAsCancelAndEnds) {
  for (const char* scenario : {"QuitWhileAMessageWaits", "QuitWhileAQuestionWaits"}) {
    SCOPED_TRACE(scenario);
    EXPECT_EQ(kvtest::runExitScenario(scenario, 30s), 0);
  }
}

}  // namespace connect_screen_test
