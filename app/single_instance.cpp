#include "app/single_instance.h"

#include <QDir>
#include <QGuiApplication>
#include <QtDebug>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app_delegate.h"
#include "app/app_icon.h"
#include "model/utilities.h"
#include "ptp/base/timing.h"
#include "ui/widgets/alert/kl_alert.h"

namespace {

// How often a launch looks again whether the viewer ending has ended.
constexpr std::chrono::milliseconds kEndingLookPeriod{20};

// The descriptor of the lock this process holds, kept open until it ends.
int gHeldLock = -1;

QByteArray lockPath(const QString& folder) {
  return QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(kInstanceLockName)));
}

struct flock lockRange(short type, off_t start, off_t length) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  return range;
}

}  // namespace

FolderLock holdFolderLock(const QString& folder) {
  if (folder.isEmpty() || !QDir().mkpath(folder)) return FolderLock::Unavailable;
  // Opening an existing file changes nothing in it. Close-on-exec: a child that kept the
  // descriptor would keep the lock after we end.
  const int fd = ::open(lockPath(folder).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return FolderLock::Unavailable;
  // The whole file (both bytes, and an older viewer's whole-file lock conflicts with it). An
  // open file description lock: no other descriptor of this process that opens and closes
  // the file lets it go. The descriptor stays open until the process ends.
  struct flock whole = lockRange(F_WRLCK, 0, 0);
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) {
    gHeldLock = fd;
    return FolderLock::Held;
  }
  const int error = errno;
  ::close(fd);
  return error == EAGAIN || error == EACCES ? FolderLock::HeldElsewhere : FolderLock::Unavailable;
}

OtherViewer lookAtFolderLock(const QString& folder) {
  const int fd = ::open(lockPath(folder).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return OtherViewer::None;
  struct flock life = lockRange(F_WRLCK, kLockLifeByte, 1), running = lockRange(F_WRLCK, kLockRunningByte, 1);
  const bool ok = ::fcntl(fd, F_OFD_GETLK, &life) == 0 && ::fcntl(fd, F_OFD_GETLK, &running) == 0;
  ::close(fd);
  if (!ok) return OtherViewer::Running;  // nothing known: as before, a viewer that runs
  if (running.l_type != F_UNLCK) return OtherViewer::Running;
  return life.l_type != F_UNLCK ? OtherViewer::Ending : OtherViewer::None;
}

bool folderLockEnding(const QString& folder) { return lookAtFolderLock(folder) == OtherViewer::Ending; }

void markInstanceEnding() {
  if (gHeldLock < 0) return;
  struct flock running = lockRange(F_UNLCK, kLockRunningByte, 1);
  if (::fcntl(gHeldLock, F_OFD_SETLK, &running) != 0)
    qWarning("single instance: the lock could not say that this viewer is ending (errno %d)", errno);
}

bool claimSingleInstance() {
  const QString folder = Utilities::cacheFolderPath();
  // A viewer that was quit a moment ago is done with in a moment: waited for, briefly. One
  // that ends between the two looks (its lock, then its state) is looked at again.
  FolderLock lock = holdFolderLock(folder);
  bool ending = false;
  const auto until = std::chrono::steady_clock::now() + timing().instanceEndWait.load();
  while (lock == FolderLock::HeldElsewhere) {
    const OtherViewer other = lookAtFolderLock(folder);
    ending = other == OtherViewer::Ending;
    if (other == OtherViewer::Running || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(kEndingLookPeriod);
    lock = holdFolderLock(folder);
  }
  switch (lock) {
    case FolderLock::Held:
      return true;
    case FolderLock::Unavailable:
      qWarning().noquote() << QStringLiteral("The cache folder %1 could not be locked; another viewer on it would not be noticed")
                                  .arg(folder);
      return true;
    case FolderLock::HeldElsewhere:
      break;
  }
  // One ending has no window to use: it still holds the folders, stuck where its save
  // folder (a network share out of reach, say) does not answer, and may still write there.
  const QString title = ending ? QStringLiteral("Korvalume Viewer is still ending: its save folder has not answered.")
                               : QStringLiteral("Korvalume Viewer is already running.");
  const QString information =
      ending ? QStringLiteral("The Korvalume Viewer that was quit on the cache folder %1 has no window any more, but it "
                              "ends only once its save folder answers (a network folder: once its server can be "
                              "reached again). Start Korvalume Viewer again then; this one closes and changes nothing.")
                   .arg(QDir::toNativeSeparators(folder))
             : QStringLiteral("Another Korvalume Viewer uses the cache folder %1. Use its window; this one closes and "
                              "changes nothing.")
                   .arg(QDir::toNativeSeparators(folder));
  std::fprintf(stderr, "korvalume-viewer: %s %s\n", qPrintable(title), qPrintable(information));
  // Where nothing is on a screen (offscreen, minimal) no one could answer an alert.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  AppDelegate::applyDarkAppearance();
  QGuiApplication::setWindowIcon(appIcon());
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleCaution);
  alert->setTitleText(title);
  alert->setInformationText(information);
  alert->setOkButtonText(QStringLiteral("OK"), {});
  alert->setCancelHidden(true);
  alert->show();
  return false;
}
