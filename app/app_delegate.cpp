#include "app/app_delegate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QStyleFactory>
#include <QtDebug>

#include <algorithm>

#include "app/app_icon.h"
#include "app/one_settings_window.h"
#include "app/quit_progress.h"
#include "app/share_connection_view_controller.h"
#include "app/single_instance.h"
#include "model/command_runner.h"
#include "model/failed_saves_alert.h"
#include "model/settings_window_controller.h"
#include "model/utilities.h"
#include "platform/dispatch.h"
#include "platform/gui_thread.h"
#include "platform/notification_center.h"
#include "platform/modal.h"
#include "platform/user_defaults.h"
#include "platform/worker_threads.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/props/event_poll.h"
#include "share/share_comms.h"
#include "share/share_decoder.h"
#include "ui/widgets/alert/kl_alert.h"
#include "viewer/camera/share_camera_window_controller.h"

namespace {

// A key of our own, and the platform's for the same item when it has one.
QList<QKeySequence> withPlatformKeys(const QKeySequence& own, QKeySequence::StandardKey standard) {
  QList<QKeySequence> keys{own};
  for (const QKeySequence& k : QKeySequence::keyBindings(standard))
    if (!k.isEmpty() && !keys.contains(k)) keys.append(k);
  return keys;
}

}  // namespace

ConnectWindowController::ConnectWindowController() : WindowController(QStringLiteral("MainMenu")) {}

QWidget* ConnectWindowController::buildWindow() {
  auto* window = new QMainWindow;
  window->setObjectName(QStringLiteral("ConnectWindow"));
  window->setWindowTitle(QStringLiteral("Connect"));
  window->setFixedSize(520, 420);
  QMenu* menu = window->menuBar()->addMenu(QStringLiteral("&Korvalume"));
  QAction* settings = menu->addAction(QStringLiteral("&Settings…"));
  settings->setObjectName(QStringLiteral("settingsAction"));
  // Ctrl+, wherever the platform names no preferences key of its own.
  settings->setShortcuts(withPlatformKeys(QKeySequence(Qt::CTRL | Qt::Key_Comma), QKeySequence::Preferences));
  settings->setMenuRole(QAction::PreferencesRole);
  menu->addSeparator();
  QAction* quit = menu->addAction(QStringLiteral("&Quit"));
  quit->setObjectName(QStringLiteral("quitAction"));
  quit->setShortcuts(withPlatformKeys(QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence::Quit));
  quit->setMenuRole(QAction::QuitRole);
  connect(settings, &QAction::triggered, this, &ConnectWindowController::settingsRequested);
  connect(quit, &QAction::triggered, this, &ConnectWindowController::quitRequested);
  mViewController = new ShareConnectionViewController(window);
  window->setCentralWidget(mViewController->view());
  return window;
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
  NotificationCenter::defaultCenter().removeObserver(this);
  mApplicationActions.reset();
  OneSettingsWindow::discard();
}

void AppDelegate::applyDarkAppearance() {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QPalette p;
  const QColor window(0x2B, 0x2B, 0x2E), base(0x1E, 0x1E, 0x20), text(0xE8, 0xE8, 0xE8);
  const QColor disabled(0x7A, 0x7A, 0x7E), highlight(0x1F, 0x6F, 0xD1);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3E));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x5A, 0xA0, 0xF5));
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4E));
  p.setColor(QPalette::Midlight, QColor(0x3E, 0x3E, 0x42));
  p.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x28));
  p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1A));
  p.setColor(QPalette::Shadow, Qt::black);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  QApplication::setPalette(p);
}

void AppDelegate::applicationDidFinishLaunching() {
  KV_ASSERT_GUI_THREAD();
  KL_Alert::opened();
  // The process activity (no idle sleep) has no counterpart here.
  applyDarkAppearance();
  // Every window's icon, and the one alerts show.
  QApplication::setWindowIcon(appIcon());
  // Before any window: every window reads its settings through these.
  if (!UserDefaults::standardUserDefaults().registerDefaultsFromBundle())
    qWarning("AppDelegate: the bundled default values could not be read");
  NotificationCenter::defaultCenter().addObserver(
      this, QString::fromLatin1(kWindowWillCloseNotification),
      [this](const Notification& n) { windowClosingNotification(n.objectAs<QObject*>()); });
  // The last window's close goes through quit(), which saves what was received first.
  QApplication::setQuitOnLastWindowClosed(false);
  connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
    if (applicationShouldTerminateAfterLastWindowClosed()) quit();
  });
  connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);

  mConnectWindow = std::make_unique<ConnectWindowController>();
  connect(mConnectWindow.get(), &ConnectWindowController::settingsRequested, this, &AppDelegate::showSettings);
  // Queued: the key that asked is done with before the windows go.
  connect(mConnectWindow.get(), &ConnectWindowController::quitRequested, this, &AppDelegate::quit, Qt::QueuedConnection);
  // Settings and quit belong to the application: every window offers them.
  mApplicationActions = std::make_unique<ApplicationActions>(
      mConnectWindow->window()->findChild<QAction*>(QStringLiteral("settingsAction")),
      mConnectWindow->window()->findChild<QAction*>(QStringLiteral("quitAction")));
  mConnectWindow->showWindow();
  mOrigWindow = mConnectWindow->window();
  // The save folder once the window is up: when none is kept, the user is asked for one.
  // The kept one is looked at off this thread (a share out of reach may not answer for
  // minutes); the window answers meanwhile and what is found is told once known.
  Dispatch::main([self = QPointer<AppDelegate>(this)] {
    if (!self || self->mTerminated) return;
    Utilities::checkFolderAccessInBackground([self] { return self && !self->mTerminated && !self->mQuitting; });
  });
}

void AppDelegate::windowClosingNotification(QObject* controller) {
  if (controller == nullptr) return;
  if (qobject_cast<ShareCameraWindowController*>(controller) != nullptr) {
    evtStopPollThread(false);
    if (mConnectWindow && !mTerminated && !mQuitting) mConnectWindow->showWindow();
    // The camera window's controller lets itself go after its close.
  }
  // The settings window's controller lets itself go after its close too.
}

void AppDelegate::applicationWillTerminate() {
  KV_ASSERT_GUI_THREAD();
  if (mTerminated) return;
  mTerminated = true;
  // From now on no window is left to use: a launch meanwhile is told that this one ends.
  markInstanceEnding();
  // The quit is decided: its window, whose buttons could do nothing any more, goes before
  // the end waits (it went already when it ended the quit itself).
  if (mQuitWindow) mQuitWindow->hide();
  NotificationCenter::defaultCenter().removeObserver(this);
  // Every wait below takes what is left of one bound, counted from the quit's decision.
  WorkerThreads::startEndClock();
  const auto left = [] { return WorkerThreads::endTimeLeft(); };
  // Tasks see the end first: a wait of theirs ends now, so the waits below are woken by
  // their ends rather than run out.
  Dispatch::beginEnd();
  const auto wait = timing().quitWait.load();
  // The session first: its threads end once the link is closed, and an ended session's
  // queue still storing ends too.
  ShareComms::instance().quit();
  evtStopPollThread(true);
  mJoinedEveryWorker = ShareComms::instance().ended();
  // Every task the application started is waited for, never let go: one running into the
  // process's exit would work in what the exit destroys. The waits are woken by the tasks'
  // ends, not run out: the session is closed (its link with it: device I/O fails at once),
  // a wait for the display ends at the end's beginning. Only a task stuck where nothing
  // wakes it is given up once the end's bound has passed (30 s in all, for every wait
  // together), and then the process ends at once, without its exit, with the quit's status
  // (the log says what was cut).
  // The photo being written is finished, not cut off; one the quit window gave up in a
  // folder that hangs never lands (its write refuses to rename), and its writer, stuck in
  // the folder, is the task the bound is for.
  bool savesEnded = cacheWaitForSaves(std::min(wait, left()));
  if (!savesEnded) {
    qWarning("quit: a photo is still being written; the end waits for it");
    savesEnded = cacheWaitForSaves(left());
  }
  const bool workersEnded = savesEnded && WorkerThreads::endAll(wait, left());
  if (!workersEnded || !Dispatch::endGlobalWhenDone(wait, left())) {
    UserDefaults::standardUserDefaults().synchronize();
    qCritical("quit: the process ends at once, without running its exit under the tasks still running");
    Dispatch::endNow(0);
  }
  UserDefaults::standardUserDefaults().synchronize();
  delete mQuitWindow.data();
}

void AppDelegate::showSettings() { OneSettingsWindow::show(); }

SettingsWindowController* AppDelegate::settingsWindowController() const { return OneSettingsWindow::current(); }

void AppDelegate::quit() {
  KV_ASSERT_GUI_THREAD();
  if (mTerminated || mQuitting) return;
  mQuitting = true;
  // A quit that waited for an answer, or that an alert could refuse, would not end: every
  // alert is answered now, as Cancel, and none runs its handler (a session's question left
  // unanswered keeps both sessions' lists).
  KL_Alert::abandonAll();
  Modal::abortAllModal();
  // The photos received are saved before the end, in a window that counts them down; the
  // windows closing now must not end the application before it.
  QApplication::setQuitOnLastWindowClosed(false);
  // Every window closes as at the user's close: the camera window cuts its link and hands
  // its list over. None asks any more. What was received by then is counted below.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isWindow()) w->close();
  // Refused photos still held, from before the quit too, are listed with the same offer
  // to try them again: the quit does not drop them unasked. The window tells of them from
  // now on, and of those given up for room that no text told yet.
  const size_t roomTold = FailedSavesAlert::handOver();
  if (ShareComms::instance().photosToSave() > 0 || !cacheRefusedSaves().empty() ||
      cacheRefusedSavesLost() > roomTold) {
    shareTellFailedSaves(false);  // listed in the window instead
    QuitProgressHooks hooks;
    hooks.toSave = [] { return ShareComms::instance().photosToSave(); };
    hooks.toLose = [] { return ShareComms::instance().photosToLoseNow(); };
    hooks.refused = [] { return cacheRefusedSaves(); };
    hooks.writing = [] { return cacheSaveInHand(); };
    hooks.retry = [] { cacheRetryRefusedSaves(); };
    // Nothing more is wanted from the device once the rest is given up: its link closes
    // now, so a session still starting or reading ends at once and the window need not
    // wait for what a stalled device would never send. The session's threads are waited
    // for off this thread: one stuck in a save folder that does not answer holds no button
    // (the end waits for them, within its bound).
    hooks.giveUp = [] {
      const size_t given = ShareComms::instance().giveUpPhotos();
      ShareComms::instance().beginQuit();
      return given;
    };
    hooks.giveUpRefused = [] { return cacheGiveUpRefusedSaves(); };
    hooks.decoding = [] { return ShareComms::instance().photosToDecode(); };
    hooks.lostAsTheyCome = [] { return ShareComms::instance().photosLostAsTheyCome(); };
    hooks.giveUpWriting = [] { return cacheGiveUpSaveInHand(); };
    hooks.canGiveUpWriting = [] { return cacheSaveInHandCanBeGivenUp(); };
    hooks.lostForRoom = [roomTold] { return cacheRefusedSavesLost() - roomTold; };
    hooks.finish = [](size_t lost) {
      if (lost > 0) qWarning("quit: %zu photos not yet saved were given up at the user's request", lost);
      QCoreApplication::exit(0);
    };
    mQuitWindow = new QuitProgressWindow(std::move(hooks));
  }
  if (mQuitWindow) {
    mQuitWindow->showCentred();
    return;  // the window ends the application once the photos are saved
  }
  // The end itself cannot be refused: the main loop and any loop still nested in it return,
  // and applicationWillTerminate follows from aboutToQuit.
  QCoreApplication::exit(0);
}

QWidget* AppDelegate::window() const { return mOrigWindow; }
