#pragma once
// The quit window as the quit tests read and answer it, and what those tests share: a
// session to quit from, Ctrl+Q, and the save folder counted after the process has ended.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/share_connection_view_controller.h"
#include "app_fixture.h"
#include "app_support.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/local_name.h"
#include "ptp/cache/cache_save_queue.h"
#include "share/share_comms.h"
#include "support/qt_test_support.h"
#include "tools/devsim/simulator.h"

namespace apptest {

// The quit window while it is up, or null.
inline QWidget* quitWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("QuitProgressWindow") && w->isVisible()) return w;
  return nullptr;
}

// Its count and question, as it reads now.
inline QString quitMessage() {
  QWidget* w = quitWindow();
  QLabel* label = w ? w->findChild<QLabel*>(QStringLiteral("quitMessage")) : nullptr;
  return label ? label->text() : QString();
}

// The line under it (the photos it names), as it reads now.
inline QString quitDetail() {
  QWidget* w = quitWindow();
  QLabel* label = w ? w->findChild<QLabel*>(QStringLiteral("quitDetail")) : nullptr;
  return label && label->isVisible() ? label->text() : QString();
}

inline QPushButton* quitNowButton() {
  QWidget* w = quitWindow();
  return w ? w->findChild<QPushButton*>(QStringLiteral("quitNowButton")) : nullptr;
}

// Once the quit window shows: "Quit Now" pressed (it asks first), then pressed again to
// confirm; `asked` holds the question as it read when confirmed. A question whose number
// changed as it was answered asks again, and is answered again.
inline void confirmQuitNow(QTimer& press, QString& asked) {
  press.setInterval(5);
  QObject::connect(&press, &QTimer::timeout, [&press, &asked] {
    QWidget* w = quitWindow();
    if (!w) return;
    QPushButton* quitNow = w->findChild<QPushButton*>(QStringLiteral("quitNowButton"));
    if (asked.isEmpty()) {
      quitNow->click();  // asks first
      asked = quitMessage();
      return;
    }
    asked = quitMessage();
    quitNow->click();  // confirmed
    if (quitMessage() != asked && quitMessage().contains(QStringLiteral("not saved yet"))) return;  // asked again
    press.stop();
  });
  press.start();
}

// Every photo pushed is decoded and handed to the saves, `saves` of them in all (the one in
// hand among them). The photo the decoder is handing on counts both as one to decode and as
// one queued for a moment: a count of the two alone can be met a photo early.
inline bool allHandedToTheSaves(size_t saves) {
  return ShareComms::instance().photosToDecode() == 0 && cacheSavesPending() == saves;
}

// The first number of photos in a text, or -1.
inline int numberIn(const QString& text) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) photo")).match(text);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A save folder's photos and temporaries, read without Qt (also after the process's end).
struct FolderCount {
  int photos = 0, temporaries = 0;
};
inline FolderCount countFolder(const std::string& folder) {
  FolderCount c;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(std::string(kTempMarkerA), 0) == 0 || name.rfind(std::string(kTempMarkerB), 0) == 0)
      ++c.temporaries;
    else if (e.is_regular_file())
      ++c.photos;
  }
  return c;
}

// Launches, connects and waits for the camera window; 0 or a step's code.
inline int connectedTo(AppDelegate& delegate) {
  delegate.applicationDidFinishLaunching();
  if (!kvtest::waitUntil([] { return visibleWindow(QStringLiteral("ConnectWindow")) != nullptr; })) return 3;
  kvtest::waitUntil([] { return !UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath).isEmpty(); });
  QTest::mouseClick(delegate.connectWindowController()->viewController()->oConnectButton.data(), Qt::LeftButton, {},
                    QPoint(5, 5));
  if (!kvtest::waitUntil([] { return visibleWindow(QStringLiteral("ShareCameraWindow")) != nullptr; })) return 4;
  return 0;
}

// Ctrl+Q in the camera window, as the user types it.
inline void ctrlQ() {
  QWidget* camera = visibleWindow(QStringLiteral("ShareCameraWindow"));
  camera->activateWindow();
  (void)QTest::qWaitForWindowActive(camera);
  QTest::keySequence(camera, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// An exit scenario's session: the simulator as the device, found through the override, and
// the application launched with `save` as its save folder and connected.
class QuitSession {
 public:
  // 0, or the code of the step that failed.
  int connect(const QString& save) {
    Utilities::setFolderChooser([save] { return save; });
    if (!sim.start()) return 2;
    device_.emplace("127.0.0.1:" + std::to_string(sim.port()));
    return connectedTo(delegate);
  }
  // IMG_<first>.JPG to IMG_<last>.JPG, as the device pushes new shots.
  bool push(uint32_t first, uint32_t last) {
    for (uint32_t id = first; id <= last; ++id)
      if (!pushPhoto(sim, id, qPrintable(QStringLiteral("IMG_%1.JPG").arg(id)))) return false;
    return true;
  }

  devsim::Simulator sim;

 private:
  std::optional<DeviceOverride> device_;

 public:
  AppDelegate delegate;  // goes first, before the device
};

// A save folder the test makes for an exit scenario and counts after the child has ended:
// the child's own home goes with it, and a write the end cut off leaves its temporary here.
class FolderAfterTheEnd {
 public:
  static constexpr const char* kVariable = "KV_QUIT_TEST_FOLDER";
  FolderAfterTheEnd() {
    char folder[] = "/tmp/kv-quit-folder-XXXXXX";
    if (::mkdtemp(folder)) path_ = folder;
    ::setenv(kVariable, path_.c_str(), 1);
  }
  ~FolderAfterTheEnd() {
    ::unsetenv(kVariable);
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  FolderAfterTheEnd(const FolderAfterTheEnd&) = delete;
  FolderAfterTheEnd& operator=(const FolderAfterTheEnd&) = delete;
  FolderCount count() const { return countFolder(path_); }
  // In the child: the folder its parent made.
  static QString inChild() { return QString::fromLocal8Bit(qgetenv(kVariable)); }

 private:
  std::string path_;
};

}  // namespace apptest
