#include "app/single_instance.h"

#include <QDir>
#include <QGuiApplication>
#include <QtDebug>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/app_delegate.h"
#include "app/app_icon.h"
#include "model/utilities.h"
#include "ui/widgets/alert/kl_alert.h"

FolderLock holdFolderLock(const QString& folder) {
  if (folder.isEmpty() || !QDir().mkpath(folder)) return FolderLock::Unavailable;
  const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(kInstanceLockName)));
  // Opening an existing file changes nothing in it. Close-on-exec: a child that kept the
  // descriptor would keep the lock after we end.
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return FolderLock::Unavailable;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // An open file description lock: no other descriptor of this process that opens and
  // closes the file lets it go. The descriptor stays open until the process ends.
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return FolderLock::Held;
  const int error = errno;
  ::close(fd);
  return error == EAGAIN || error == EACCES ? FolderLock::HeldElsewhere : FolderLock::Unavailable;
}

bool claimSingleInstance() {
  const QString folder = Utilities::cacheFolderPath();
  switch (holdFolderLock(folder)) {
    case FolderLock::Held:
      return true;
    case FolderLock::Unavailable:
      qWarning().noquote() << QStringLiteral("The cache folder %1 could not be locked; another viewer on it would not be noticed")
                                  .arg(folder);
      return true;
    case FolderLock::HeldElsewhere:
      break;
  }
  const QString title = QStringLiteral("Korvalume Viewer is already running.");
  const QString information =
      QStringLiteral("Another Korvalume Viewer uses the cache folder %1. Use its window; this one closes and changes nothing.")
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
