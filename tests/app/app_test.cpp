// The application as a user meets it: launch, the connect screen's answers to each
// connection status, Connect against the simulator through the development override, the
// camera window and its close, the settings window, and the end of the application.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QListView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "app/app_delegate.h"
#include "app/share_connection_view_controller.h"
#include "app_fixture.h"
#include "app_support.h"
#include "model/command_runner.h"
#include "model/connection_status.h"
#include "model/settings_window_controller.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/modal.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "platform/window_registry.h"
#include "ptp/base/object_info.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/connect_run.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "stylekit/korvalume_style_kit.h"
#include "support/qt_test_support.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/simulator.h"
#include "ui/widgets/alert/alert_icons.h"
#include "ui/widgets/alert/kl_alert.h"
#include "ui/widgets/hud/mb_progress_hud.h"
#include "platform/graphics/stylekit_image_view.h"
#include "ui/widgets/flat_button/sy_flat_button.h"
#include "viewer/camera/share_camera_window_controller.h"
#include "viewer/session/session_list.h"

using namespace std::chrono_literals;
using apptest::AlertReader;
using apptest::ShownAlert;
using apptest::visibleWindow;

namespace {

using apptest::App;
using apptest::kCameraWindow;
using apptest::kConnectWindow;
using apptest::closedPort;
using apptest::pushPhoto;

TEST_F(App, TheConnectScreenAnswersEachStatusAsWritten) {
  // Statuses come in bursts: those of one burst are posted together, so that the later ones
  // arrive while the alert of an earlier one is still up.
  struct Case {
    const char* what;
    std::vector<std::vector<int>> bursts;
    std::vector<ShownAlert> alerts;
    bool cameraWindowShown;
  } cases[] = {
      {"a second not-connected is silent", {{2}}, {}, false},
      {"sharing disabled", {{8}}, {{"Error", "Sharing is disabled.", ShareConnectionViewController::sharingHelpText()}}, false},
      {"start failed then sharing disabled", {{3, 8}}, {{"Error", "Sharing is disabled.", ShareConnectionViewController::sharingHelpText()}}, false},
      {"unknown", {{0}}, {{"Error", "Unknown Connection Status", ""}}, false},
      {"out of range", {{9}}, {{"Error", "Unknown Connection Status", ""}}, false},
      {"statuses without a message", {{1, 4, 6, 7}}, {}, false},
      // The watchdog and the session's end both report a lost link.
      {"connected, then lost twice", {{5}, {2, 2}}, {{"Error", "Connection to Korvalume lost.", ""}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto delegate = launch();
    AlertReader alerts;
    bool cameraShown = false;
    for (const std::vector<int>& burst : c.bursts) {
      for (int s : burst) postConnectionStatus({static_cast<ConnectionStatus>(s)});
      const int expected = Utilities::connectionStatusForInteger(burst.back());
      ASSERT_TRUE(kvtest::waitUntil([&] {
        cameraShown = cameraShown || visibleWindow(kCameraWindow) != nullptr;
        return settled(*delegate, expected) && (expected != ConnectionStatusConnected || cameraShown);
      }));
    }
    ASSERT_EQ(alerts.messages().size(), c.alerts.size());
    for (size_t i = 0; i < c.alerts.size(); ++i) {
      EXPECT_EQ(alerts.messages()[i].title, c.alerts[i].title);
      EXPECT_EQ(alerts.messages()[i].information, c.alerts[i].information);
      EXPECT_EQ(alerts.messages()[i].help, c.alerts[i].help);
    }
    EXPECT_EQ(cameraShown, c.cameraWindowShown);
    // The connect screen is back whatever happened.
    EXPECT_TRUE(kvtest::waitUntil([] { return visibleWindow(kConnectWindow) && !visibleWindow(kCameraWindow); }));
  }
}

TEST_F(App, AFailedConnectToANamedAddressSaysSoAndHowToGetHelp) {
  // Refused, and malformed: both fail the connect without looking further.
  for (const std::string& value : {"127.0.0.1:" + std::to_string(closedPort()), std::string("127.0.0.1:notaport")}) {
    SCOPED_TRACE(value);
    apptest::DeviceOverride device(value);
    auto delegate = launch();
    AlertReader alerts;
    pressConnect(*delegate);
    ASSERT_TRUE(kvtest::waitUntil([&] { return alerts.messages().size() == 1 && settled(*delegate, ConnectionStatusDisconnected); }));
    // What failed, with the address (ConnectScreen.AFailedConnectToANamedAddressSaysWhatFailed).
    EXPECT_TRUE(alerts.messages()[0].information.startsWith("Unable to connect to Korvalume"));
    const QString help = alerts.messages()[0].help;
    EXPECT_TRUE(help.startsWith("- Try again\n\n- Check WiFi is connected to Korvalume network\n\n"
                                "- Check Korvalume battery\n\n- Restart Korvalume app and device\n\n- "))
        << help.toStdString();
    EXPECT_EQ(connectGeneration(), 0);
    EXPECT_TRUE(visibleWindow(kConnectWindow));
  }
}

TEST_F(App, ConnectOpensTheCameraWindowAndItsCloseBringsBackTheConnectScreen) {
  for (int generation : {2, 1}) {
    SCOPED_TRACE(generation);
    UserDefaults::standardUserDefaults().setBool(true, kDefaultsCanSaveImages);
    startDevice(generation);
    apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim->port()) + ":" + std::to_string(generation));
    auto delegate = launch();
    AlertReader alerts;
    int lastWindowClosed = 0;
    auto counter = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++lastWindowClosed; });
    // A second press while the first run is on its way changes nothing.
    pressConnect(*delegate);
    pressConnect(*delegate);
    ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) && !visibleWindow(kConnectWindow); }));
    EXPECT_EQ(sim->connectionCount(), 1);
    EXPECT_EQ(connectGeneration(), generation);
    EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey(kDefaultsCanSaveImages), generation == 2);
    // What the device shares reaches the window.
    ASSERT_TRUE(pushPhoto(*sim, 7, "IMG_0007.JPG"));
    ASSERT_TRUE(pushPhoto(*sim, 8, "IMG_0008.JPG"));
    QListView* strip = visibleWindow(kCameraWindow)->findChild<QListView*>("oCollectionView");
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(kvtest::waitUntil([&] { return strip->model() && strip->model()->rowCount() == 2; }));
    // The user closes the camera window: the link is cut, the connect screen comes back and
    // the application keeps running. The user's own close is no loss: nothing is told.
    visibleWindow(kCameraWindow)->close();
    EXPECT_TRUE(visibleWindow(kConnectWindow));
    ASSERT_TRUE(kvtest::waitUntil([&] {
      return settled(*delegate, ConnectionStatusDisconnected) && !ShareComms::instance().hasPtpQueue();
    }));
    EXPECT_EQ(lastWindowClosed, 0);
    QTest::qWait(int(timing().heartbeatPeriod.load().count()) * 3);
    EXPECT_TRUE(alerts.messages().empty());
    QObject::disconnect(counter);
    ShareComms::instance().stop();
    sim->stop();
    sim.reset();
  }
}

TEST_F(App, ALostLinkClosesTheCameraWindowWithOneMessage) {
  startDevice(2);
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim->port()));
  auto delegate = launch();
  AlertReader alerts;
  pressConnect(*delegate);
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; }));
  sim->closeClient();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !visibleWindow(kCameraWindow) && visibleWindow(kConnectWindow) &&
                                             settled(*delegate, ConnectionStatusDisconnected) && alerts.messages().size() >= 1; }));
  // The watchdog's heartbeat may report the loss too: still one message.
  const int heartbeats = 3;
  QTest::qWait(int(timing().heartbeatPeriod.load().count()) * heartbeats);
  ASSERT_EQ(alerts.messages().size(), 1u);
  EXPECT_EQ(alerts.messages()[0].information, "Connection to Korvalume lost.");
}

TEST_F(App, ALinkLostRightAfterItsStartOpensNoWindowAndIsToldAsALoss) {
  startDevice(2);
  std::atomic<bool> answered{false};
  sim->setControlHandler(devsim::kOpcodeHeartbeat, [&](const devsim::ControlRequest&) {
    answered = true;
    return devsim::ControlReply{};
  });
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim->port()));
  auto delegate = launch();
  AlertReader alerts;
  pressConnect(*delegate);
  // The GUI thread stays busy: the device answers the first heartbeat and drops the link
  // 30 ms later, and the session ends, before the GUI thread sees anything of it.
  auto busyUntil = [](const std::function<bool()>& done) {
    for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(1ms);
    return done();
  };
  ASSERT_TRUE(busyUntil([&] { return answered.load(); }));
  std::this_thread::sleep_for(30ms);
  sim->closeClient();
  ASSERT_TRUE(busyUntil([] { return !ShareComms::instance().hasPtpQueue(); }));
  bool cameraShown = false;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    cameraShown = cameraShown || visibleWindow(kCameraWindow) != nullptr;
    return alerts.messages().size() >= 1 && Modal::depth() == 0 &&
           !delegate->connectWindowController()->viewController()->isConnecting();
  }));
  // Anything still on its way arrives.
  QTest::qWait(int(timing().heartbeatPeriod.load().count()) * 3);
  cameraShown = cameraShown || visibleWindow(kCameraWindow) != nullptr;
  EXPECT_FALSE(cameraShown) << "a window opened over a link already lost";
  EXPECT_TRUE(visibleWindow(kConnectWindow));
  ASSERT_EQ(alerts.messages().size(), 1u);
  EXPECT_EQ(alerts.messages()[0].information.toStdString(), "Connection to Korvalume lost.");
  EXPECT_TRUE(settled(*delegate, ConnectionStatusDisconnected));
  EXPECT_EQ(Utilities::currentConnectionStatus(), uint32_t(ConnectionStatusDisconnected));
}

TEST_F(App, WithoutASaveFolderNothingIsLoadedOrConnected) {
  startDevice(2);
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim->port()));
  answer.clear();  // the user cancels the folder dialog
  auto delegate = launch();
  EXPECT_EQ(asked, 1);
  pressConnect(*delegate);
  EXPECT_EQ(asked, 2);  // asked again, cancelled again: no connect
  QTest::qWait(50);
  EXPECT_EQ(sim->connectionCount(), 0);
  EXPECT_FALSE(delegate->connectWindowController()->viewController()->isConnecting());
  EXPECT_FALSE(QDir(Utilities::cacheFolderPath()).exists());
  // Chosen at the next press: the cache is prepared and the connect goes ahead.
  answer = save;
  pressConnect(*delegate);
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; }));
  EXPECT_TRUE(QDir(Utilities::cacheFolderPath()).exists());
  EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath), QFileInfo(save).absoluteFilePath());
}

TEST_F(App, TheSessionStartsOnceTheCacheIsLoaded) {
  // A cache folder from earlier sessions, big enough that loading it takes a while.
  constexpr size_t kRecords = cacheRecordLimit;
  const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), saved = save.toUtf8();
  ASSERT_TRUE(QDir().mkpath(Utilities::cacheFolderPath()));
  ASSERT_EQ(cacheLoad(cache.constData(), saved.constData()), 1);
  for (uint32_t id = 1; id <= kRecords; ++id) {
    PtpObjectInfoStruct r{};
    r.objectId = id;
    r.objectFormat = 0x3801;
    objectInfoSetFileName(r, QStringLiteral("OLD_%1.JPG").arg(id).toStdString().c_str());
    ASSERT_EQ(cacheStoreRecord(r), 1);
  }
  cacheClear();
  ASSERT_EQ(cacheCount(), 0u);
  UserDefaults::standardUserDefaults().setObject(save, kDefaultsSaveFolderPath);
  UserDefaults::standardUserDefaults().setObject(Utilities::bookmarkForFolder(save), kDefaultsSandboxBookmark);
  startDevice(2);
  // The simulator answers heartbeats until the fixture stops it, after this body's end.
  auto loadedAtFirstHeartbeat = std::make_shared<std::atomic<long>>(-1);
  sim->setControlHandler(devsim::kOpcodeHeartbeat, [loadedAtFirstHeartbeat](const devsim::ControlRequest&) {
    long expected = -1;
    loadedAtFirstHeartbeat->compare_exchange_strong(expected, long(cacheCount()));
    return devsim::ControlReply{};
  });
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim->port()));
  auto delegate = launch();  // the connect screen starts the load
  pressConnect(*delegate);   // at once
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; }));
  EXPECT_EQ(loadedAtFirstHeartbeat->load(), long(kRecords));
}

TEST_F(App, TheSettingsItemOpensOneWindow) {
  auto delegate = launch();
  QAction* item = delegate->window()->findChild<QAction*>("settingsAction");
  ASSERT_NE(item, nullptr);
  auto settingsWindows = [] {
    int n = 0;
    for (const WindowRegistry::Entry& e : WindowRegistry::orderedWindows())
      if (e.window->windowTitle() == QLatin1String("Settings")) ++n;
    return n;
  };
  item->trigger();
  item->trigger();
  ASSERT_TRUE(kvtest::waitUntil([&] { return settingsWindows() == 1; }));
  QPointer<SettingsWindowController> first = delegate->settingsWindowController();
  ASSERT_TRUE(first);
  first->window()->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !first && settingsWindows() == 0; }));
  item->trigger();
  ASSERT_TRUE(kvtest::waitUntil([&] { return settingsWindows() == 1; }));
  EXPECT_NE(delegate->settingsWindowController(), nullptr);
}

// Closed with Escape and asked for again in the same turn of a busy event loop, before the
// closed one's deletion has run: the window asked for is there once the loop has run on.
TEST_F(App, TheSettingsWindowAskedForAgainAsItClosesStaysOpen) {
  auto delegate = launch();
  QAction* item = delegate->window()->findChild<QAction*>("settingsAction");
  ASSERT_NE(item, nullptr);
  item->trigger();
  QPointer<SettingsWindowController> first = delegate->settingsWindowController();
  ASSERT_TRUE(first);
  QWidget* w = first->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  w->activateWindow();
  QTest::keyClick(w, Qt::Key_Escape);
  ASSERT_FALSE(w->isVisible());
  item->trigger();
  // The loop runs on, deferred deletions with it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(50));
  SettingsWindowController* shown = delegate->settingsWindowController();
  ASSERT_NE(shown, nullptr) << "the settings window asked for went with the one closed";
  EXPECT_TRUE(shown->window()->isVisible());
  int settingsWindows = 0;
  for (const WindowRegistry::Entry& e : WindowRegistry::orderedWindows())
    settingsWindows += e.window->windowTitle() == QLatin1String("Settings");
  EXPECT_EQ(settingsWindows, 1);
  shown->window()->close();
}

TEST_F(App, SettingsAndQuitAnswerInTheCameraWindow) {
  startDevice(2);
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim->port()));
  auto delegate = launch();
  pressConnect(*delegate);
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; }));
  QWidget* camera = visibleWindow(kCameraWindow);
  auto settingsWindows = [] {
    int n = 0;
    for (const WindowRegistry::Entry& e : WindowRegistry::orderedWindows())
      n += e.window->windowTitle() == QLatin1String("Settings");
    return n;
  };
  const QKeySequence settings(Qt::CTRL | Qt::Key_Comma);
  for (int press = 0; press < 2; ++press) {
    camera->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(camera));
    QTest::keySequence(camera, settings);
    ASSERT_TRUE(kvtest::waitUntil([&] { return settingsWindows() == 1; })) << "press " << press;
  }
  QTest::qWait(20);
  EXPECT_EQ(settingsWindows(), 1);
  // Quit answers there too (the end it leads to: QuitFromTheCameraWindowEndsTheApplication).
  camera->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(camera));
  bool quitAsked = false;
  QAction* quit = delegate->window()->findChild<QAction*>("quitAction");
  ASSERT_NE(quit, nullptr);
  auto seen = QObject::connect(quit, &QAction::triggered, [&] { quitAsked = true; });
  QTest::keySequence(camera, QKeySequence(Qt::CTRL | Qt::Key_Q));
  QObject::disconnect(seen);
  EXPECT_TRUE(quitAsked);
}

TEST_F(App, TheSaveFolderRequestIsInformationNotAnError) {
  // An installed program's first start: the real prompt, then the folder dialog.
  Utilities::setFolderChooser(nullptr);
  QImage shownIcon;
  QString shownTitle, shownText;
  bool dialogSeen = false, clicked = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
        dialogSeen = true;
        dialog->reject();
        return;
      }
    }
    const std::vector<QWidget*> alerts = kvtest::visibleAlerts();
    if (alerts.empty()) return;
    for (StyleKitImageView* v : alerts.front()->findChildren<StyleKitImageView*>())
      if (v->size() == QSize(64, 64)) shownIcon = v->image().render(1);
    if (const QByteArray dir = qgetenv("KV_SNAPSHOT_DIR"); !dir.isEmpty() && !clicked)
      for (const int scale : {1, 2}) {
        QPixmap look(alerts.front()->size() * scale);
        look.setDevicePixelRatio(scale);
        alerts.front()->render(&look);
        look.save(QString::fromLocal8Bit(dir) + QStringLiteral("/save-folder-request@%1x.png").arg(scale));
      }
    for (QLabel* label : alerts.front()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (label->maximumSize() != QSize(24, 24)) (label->font().bold() ? shownTitle : shownText) = label->text();
    // Clicked outside this slot: the click opens the folder dialog's own loop, in which
    // this timer must go on.
    if (!clicked)
      QTimer::singleShot(0, [&, alert = QPointer<QWidget>(alerts.front())] {
        if (alert) kvtest::clickButton(alert, QStringLiteral("OK"));
      });
    clicked = true;
  });
  answer.start(2);
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialogSeen && Modal::depth() == 0 && kvtest::visibleAlerts().empty(); }));
  answer.stop();
  EXPECT_EQ(shownText, QStringLiteral("Please select a directory to save downloaded images"));
  EXPECT_EQ(shownTitle, QStringLiteral("Select Directory"));
  ASSERT_FALSE(shownIcon.isNull());
  EXPECT_EQ(shownIcon, alertIconNamed(KL_Alert::iconNameForStyle(AlertStyleNote)).render(1)) << "not the note icon";
  EXPECT_NE(shownIcon, alertIconNamed(KL_Alert::iconNameForStyle(AlertStyleStop)).render(1)) << "the error icon";
}

// The save-folder prompt, the real alert and dialog: the alert over the window it was asked
// from; after OK the dialog opens once the alert has gone, at the save folder kept, or at
// Documents on a first start.
TEST_F(App, TheFolderDialogOpensAfterThePromptHasGoneAtTheKeptFolder) {
  struct Seen {
    bool alertOverOwner = false, alertUpWithDialog = true, dialogSeen = false;
    QString dialogFolder;
  };
  // Answers what comes up until the dialog has been seen and put away.
  const auto answerPrompt = [](QWidget* owner, Seen& seen) {
    auto* answer = new QTimer;
    bool clicked = false;
    QObject::connect(answer, &QTimer::timeout, answer, [=, &seen]() mutable {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
          seen.dialogSeen = true;
          seen.alertUpWithDialog = !kvtest::visibleAlerts().empty();
          seen.dialogFolder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
          dialog->reject();
          answer->stop();
          answer->deleteLater();
          return;
        }
      const std::vector<QWidget*> alerts = kvtest::visibleAlerts();
      if (alerts.empty() || clicked) return;
      QWindow* parent = alerts.front()->windowHandle() ? alerts.front()->windowHandle()->transientParent() : nullptr;
      seen.alertOverOwner = owner != nullptr && parent == owner->windowHandle();
      clicked = true;
      QTimer::singleShot(0, [alert = QPointer<QWidget>(alerts.front())] {
        if (alert) kvtest::clickButton(alert, QStringLiteral("OK"));
      });
    });
    answer->start(2);
  };

  // First start: nothing kept.
  {
    SCOPED_TRACE("first start");
    Utilities::setFolderChooser(nullptr);
    Seen seen;
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    answerPrompt(delegate.window(), seen);
    ASSERT_TRUE(kvtest::waitUntil([&] { return seen.dialogSeen && Modal::depth() == 0; }));
    EXPECT_TRUE(seen.alertOverOwner) << "the prompt is not over the connect window";
    EXPECT_FALSE(seen.alertUpWithDialog) << "the prompt stayed up behind the dialog";
    EXPECT_EQ(seen.dialogFolder.toStdString(), QFileInfo(Paths::documentsDirectory()).canonicalFilePath().toStdString());
  }
  // From the settings window, a folder kept.
  {
    SCOPED_TRACE("settings");
    Utilities::setFolderChooser([this] { return save; });
    auto delegate = launch();
    Utilities::setFolderChooser(nullptr);
    delegate->window()->findChild<QAction*>("settingsAction")->trigger();
    SettingsWindowController* settings = delegate->settingsWindowController();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings->window()));
    settings->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings->window()));
    Seen seen;
    answerPrompt(settings->window(), seen);
    settings->oButton->click();
    ASSERT_TRUE(kvtest::waitUntil([&] { return seen.dialogSeen && Modal::depth() == 0; }));
    EXPECT_TRUE(seen.alertOverOwner) << "the prompt is not over the settings window";
    EXPECT_FALSE(seen.alertUpWithDialog) << "the prompt stayed up behind the dialog";
    EXPECT_EQ(seen.dialogFolder.toStdString(), QFileInfo(save).canonicalFilePath().toStdString());
    settings->window()->close();
  }
}

TEST_F(App, TheConnectScreenShowsItsLogoConnectButtonAndGearAndAlertsCarryTheAppIcon) {
  auto delegate = launch();
  QWidget* window = visibleWindow(kConnectWindow);
  ASSERT_NE(window, nullptr);
  ShareConnectionViewController* screen = delegate->connectWindowController()->viewController();
  // Light pixels of a widget as drawn on its window's dark background.
  auto lightPixels = [](QWidget* w, qreal scale) {
    QPixmap shot(w->size() * scale);
    shot.setDevicePixelRatio(scale);
    w->window()->render(&shot, QPoint(), QRegion(QRect(w->mapTo(w->window(), QPoint()), w->size())));
    const QImage image = shot.toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) > 140;
    return n;
  };
  for (const qreal scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    // The gear: as many pixels as the icon kit's gear has, whatever the screen's scale.
    const QImage gear = KorvalumeStyleKit::imageOfGearWithSize(QSizeF(30, 30)).render(scale);
    int gearPixels = 0;
    for (int y = 0; y < gear.height(); ++y)
      for (int x = 0; x < gear.width(); ++x) gearPixels += qAlpha(gear.pixel(x, y)) > 128;
    EXPECT_NEAR(lightPixels(screen->oSettingsButton, scale), gearPixels, gearPixels * 0.25);
    EXPECT_GT(lightPixels(screen->oConnectButton, scale), 20 * scale * scale);   // its title
    EXPECT_GT(lightPixels(window->findChild<QWidget*>("oLogoImageView"), scale), 1000 * scale * scale);
  }
  QPixmap look(window->size() * 2);
  look.setDevicePixelRatio(2);
  window->render(&look);
  if (const QByteArray dir = qgetenv("KV_SNAPSHOT_DIR"); !dir.isEmpty())
    look.save(QString::fromLocal8Bit(dir) + "/connect-screen@2x.png");
  // The application's icon is every window's, and the alerts show it.
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  // The icon is read before the alert is answered, in one step: a reader that answers
  // first on its own timer would take the alert away before it was looked at.
  QImage alertIcon;
  int answered = 0;
  QTimer peek;
  QObject::connect(&peek, &QTimer::timeout, [&] {
    for (QWidget* a : kvtest::visibleAlerts()) {
      for (QLabel* l : a->findChildren<QLabel*>())
        if (l->maximumSize() == QSize(24, 24) && !l->pixmap().isNull()) alertIcon = l->pixmap().toImage();
      if (kvtest::clickButton(a, QStringLiteral("OK"))) ++answered;
    }
  });
  peek.start(1);
  postConnectionStatus({ConnectionStatusSharingDisabled});
  ASSERT_TRUE(kvtest::waitUntil([&] { return answered >= 1; }));
  EXPECT_FALSE(alertIcon.isNull());
}

}  // namespace

// The end of the application in a child process: a session with photos, the camera window
// closed, then the last window: the application quits through its own path and every
// thread it started is gone when the main loop returns.
KV_EXIT_SCENARIO(QuitJoinsEveryThread) {
  timing().heartbeatPeriod = 50ms;
  const QString save = kvtest::tempHome() + "/Saved";
  QDir().mkpath(save);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  const int before = apptest::threadCount();
  int during = 0;
  // A HUD's task still running when the application ends: it ends 300 ms into the quit.
  std::atomic<bool> quitting{false};
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitting = true; });
  {
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    if (!kvtest::waitUntil([] { return visibleWindow(kConnectWindow) != nullptr; })) return 3;
    kvtest::waitUntil([] { return !UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath).isEmpty(); });
    QTest::mouseClick(delegate.connectWindowController()->viewController()->oConnectButton.data(), Qt::LeftButton, {},
                      QPoint(5, 5));
    if (!kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; })) return 4;
    for (uint32_t id = 1; id <= 5; ++id) pushPhoto(sim, id, qPrintable(QStringLiteral("IMG_%1.JPG").arg(id)));
    QListView* strip = visibleWindow(kCameraWindow)->findChild<QListView*>("oCollectionView");
    if (!kvtest::waitUntil([&] { return strip->model()->rowCount() == 5; })) return 5;
    during = apptest::threadCount();
    visibleWindow(kCameraWindow)->close();
    // The session's end (no alert: the user closed it), then the last window.
    if (!kvtest::waitUntil([&] { return !ShareComms::instance().hasPtpQueue() && kvtest::visibleAlerts().empty(); }))
      return 6;
    MBProgressHUD::showHUDAddedTo(visibleWindow(kConnectWindow), false)->showWhileExecuting([&quitting] {
      while (!quitting) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(300ms);
    }, false);
    QTimer::singleShot(0, [] { visibleWindow(kConnectWindow)->close(); });
    QApplication::exec();  // returns once the last window has closed
    if (!delegate.joinedEveryWorker()) return 9;
  }
  // A joined thread leaves the kernel's list a moment after its join has returned.
  int after = apptest::threadCount();
  for (int i = 0; i < 100 && after != before; ++i) {
    std::this_thread::sleep_for(1ms);
    after = apptest::threadCount();
  }
  std::fprintf(stderr, "threads: before %d, during %d, after %d (%s)\n", before, during, after,
               apptest::threadNames().c_str());
  if (during <= before) return 7;  // the session's threads were not there to count
  return after == before ? 0 : 8;
}

// Quit from the camera window, by its shortcut: the application ends through its own path
// (its end joins every worker) and the main loop returns 0.
KV_EXIT_SCENARIO(QuitFromTheCameraWindow) {
  timing().heartbeatPeriod = 50ms;
  const QString save = kvtest::tempHome() + "/Saved";
  QDir().mkpath(save);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  if (!kvtest::waitUntil([] { return visibleWindow(kConnectWindow) != nullptr; })) return 3;
  kvtest::waitUntil([] { return !UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath).isEmpty(); });
  QTest::mouseClick(delegate.connectWindowController()->viewController()->oConnectButton.data(), Qt::LeftButton, {},
                    QPoint(5, 5));
  if (!kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; })) return 4;
  QWidget* camera = visibleWindow(kCameraWindow);
  camera->activateWindow();
  if (!QTest::qWaitForWindowActive(camera)) return 5;
  bool ended = false;
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&ended] { ended = true; });
  QTest::keySequence(camera, QKeySequence(Qt::CTRL | Qt::Key_Q));
  const int result = QApplication::exec();  // returns once the application has quit
  if (!ended || result != 0) return 6;
  return delegate.joinedEveryWorker() ? 0 : 7;
}

TEST(AppEnd, QuitFromTheCameraWindowEndsTheApplication) {
  EXPECT_EQ(kvtest::runExitScenario("QuitFromTheCameraWindow", 60s), 0);
}

TEST(AppEnd, QuitJoinsEveryThread) { EXPECT_EQ(kvtest::runExitScenario("QuitJoinsEveryThread", 60s), 0); }
