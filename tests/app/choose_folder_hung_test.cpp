// Choosing another save folder while the kept one stops answering (a network share whose
// server went away during the shoot: the very moment a user reaches for another folder), in
// a child process, the folder served by the test: Settings, "Browse…", the note's OK; the
// folder dialog comes up, in a folder that answers, and the window's thread answers
// throughout. Once the folder answers again the dialog is cancelled and the kept folder
// stays.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/app_delegate.h"
#include "app_support.h"
#include "gui_answers.h"
#include "model/settings_window_controller.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/modal.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "support/alert_support.h"
#include "support/hung_folder.h"
#include "support/qt_test_support.h"

using namespace std::chrono_literals;

namespace choose_folder_hung_test {

using kvtest::HungFolder;

KV_EXIT_SCENARIO(BrowseWhileTheKeptSaveFolderHangs) {
  const QString kept = QString::fromStdString(HungFolder::Remote::folder()) + QStringLiteral("/Saved");
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setObject(kept.toUtf8(), kDefaultsSandboxBookmark);
  defaults.setObject(kept, kDefaultsSaveFolderPath);
  Utilities::setFolderChooser(nullptr);  // the real note and dialog
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  // The launch found the folder, which answered then, and loaded the cache for it.
  if (!kvtest::waitUntil([] { return apptest::visibleWindow(QStringLiteral("ConnectWindow")) != nullptr; })) return 3;
  if (!kvtest::waitUntil([] { return !Utilities::saveFolderBeingChecked(); }) || !Utilities::waitForCacheLoad(30s))
    return 4;
  if (defaults.stringForKey(kDefaultsSaveFolderPath) != kept) return 5;

  // From now on the folder answers nothing: a thread of the test's own is the first held.
  HungFolder::Remote::arm();
  std::thread held([kept] {
    struct stat st;
    (void)::stat(QFile::encodeName(kept).constData(), &st);
  });
  if (!kvtest::waitUntil([] { return HungFolder::Remote::hung(); }, 30s)) {
    HungFolder::Remote::release();
    held.join();
    return 6;
  }

  // A thread stuck in the folder is let go at the first stall, so that the child can end
  // and say so.
  apptest::GuiAnswers answers([] { HungFolder::Remote::release(); });
  delegate.window()->findChild<QAction*>("settingsAction")->trigger();
  SettingsWindowController* settings = delegate.settingsWindowController();
  if (settings == nullptr || !kvtest::waitUntil([&] { return settings->window()->isVisible(); })) return 7;

  // The note, then the dialog: each answered from a timer, as their loops run.
  bool noteSeen = false, dialogSeen = false;
  size_t answeredAtDialog = 0;
  QString dialogFolder;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
        if (!dialogSeen) {
          dialogSeen = true;
          dialogFolder = dialog->directory().absolutePath();
          answeredAtDialog = answers.answered();
          // Left up a while, as a user looks around in it.
        } else if (answers.answered() >= answeredAtDialog + 10 || answers.stalled()) {
          dialog->reject();
        }
        return;
      }
    const std::vector<QWidget*> alerts = kvtest::visibleAlerts();
    if (alerts.empty() || noteSeen) return;
    noteSeen = true;
    QTimer::singleShot(0, [alert = QPointer<QWidget>(alerts.front())] {
      if (alert) kvtest::clickButton(alert, QStringLiteral("OK"));
    });
  });
  user.start(5);
  settings->oButton->click();  // returns once the dialog is answered
  kvtest::waitUntil([] { return Modal::depth() == 0; });
  user.stop();
  const bool stalled = answers.stalled();
  answers.stop();
  std::fprintf(stderr, "note %d, dialog %d at \"%s\", stalled %d, longest wait %lld ms\n", noteSeen, dialogSeen,
               qPrintable(dialogFolder), stalled, static_cast<long long>(answers.longest().count()));
  HungFolder::Remote::release();
  held.join();
  if (!noteSeen) return 8;
  if (stalled) return 9;  // the window's thread waited on the folder
  if (!dialogSeen) return 10;
  // Started where the folder is known to answer: the folder kept did not.
  if (QDir(dialogFolder) != QDir(Paths::documentsDirectory())) return 11;
  // Cancelled: the kept folder stays.
  if (defaults.stringForKey(kDefaultsSaveFolderPath) != kept) return 12;
  settings->window()->close();
  QTimer::singleShot(0, &delegate, &AppDelegate::quit);
  return QApplication::exec() == 0 ? 0 : 13;
}

TEST(ChooseFolderHung, BrowseWhileTheKeptFolderHangsShowsTheDialogAndTheWindowAnswers) {
  HungFolder hung(HungFolder::At::Any, std::string(), 30s, false);
  if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse): the folder cannot be hung";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(hung.backing() + "/Saved")));
  hung.exportToChildren();
  EXPECT_EQ(kvtest::runExitScenario("BrowseWhileTheKeptSaveFolderHangs", 120s), 0);
  EXPECT_FALSE(hung.heldToTheBound()) << "something waited on the folder until the test let it go";
}

}  // namespace choose_folder_hung_test
