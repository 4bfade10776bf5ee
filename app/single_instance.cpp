#include "app/single_instance.h"

#include <QDir>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtDebug>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <thread>

#include "app/app_delegate.h"
#include "app/app_icon.h"
#include "model/utilities.h"
#include "platform/dispatch.h"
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

// A viewer's answer to a launch that finds the cache folder held: a socket named after the
// lock's file, answered by the GUI thread. A viewer killed while a thread of its own is held
// in a save folder that does not answer lingers, its lock and this socket with it, but
// nothing answers: no window is left to use.
sockaddr_un answerAddress(int lockFd, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  struct stat st {};
  if (::fstat(lockFd, &st) != 0) {
    length = 0;
    return address;
  }
  // Abstract: nothing in a folder to remove, and it goes with the process's last thread.
  const int n = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "korvalume-viewer/%llx/%llx",
                              static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
  length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(n));
  return address;
}

void answerLaunches(int lockFd) {
  const int fd = listenForLaunches(lockFd);
  if (fd < 0) {
    qWarning("single instance: a later launch cannot ask this viewer whether it answers (errno %d)", errno);
    return;
  }
  // Listening from now on (a launch meanwhile waits in the queue); answered once the
  // event loop runs.
  Dispatch::main([fd] {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
      for (int launch; (launch = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
        (void)!::send(launch, "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(launch);
      }
    });
  });
}

// Whether the viewer holding the lock answers within the bound. One that does not listen
// (a viewer of before) is taken to answer, as before.
bool holderAnswers(const QString& folder) {
  const int lockFd = ::open(lockPath(folder).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lockFd < 0) return true;
  socklen_t length = 0;
  const sockaddr_un address = answerAddress(lockFd, length);
  ::close(lockFd);
  const int fd = length == 0 ? -1 : ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return true;
  }
  const auto until = std::chrono::steady_clock::now() + timing().instanceAnswerWait.load();
  bool answered = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(std::max<long long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    char byte = 0;
    answered = ready > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 1;
    break;
  }
  ::close(fd);
  return answered;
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

int listenForLaunches(int lockFd) {
  socklen_t length = 0;
  const sockaddr_un address = answerAddress(lockFd, length);
  const int fd = length == 0 ? -1 : ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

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
  bool ending = false, answers = true;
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
      answerLaunches(gHeldLock);
      return true;
    case FolderLock::Unavailable:
      qWarning().noquote() << QStringLiteral("The cache folder %1 could not be locked; another viewer on it would not be noticed")
                                  .arg(folder);
      return true;
    case FolderLock::HeldElsewhere:
      if (ending) break;
      answers = holderAnswers(folder);
      if (answers) break;
      // Its end may have begun while it was asked (its thread then waits for its tasks and
      // answers no more), or be over.
      switch (lookAtFolderLock(folder)) {
        case OtherViewer::Ending:
          ending = true;
          break;
        case OtherViewer::None:
          if (holdFolderLock(folder) != FolderLock::Held) break;
          answerLaunches(gHeldLock);
          return true;
        case OtherViewer::Running:
          break;
      }
      break;
  }
  // One ending has no window to use: it still holds the folders, stuck where its save
  // folder (a network share out of reach, say) does not answer, and may still write there.
  // Nor has one that does not answer: killed or stuck there, it has no window to use either.
  QString title, information;
  const QString where = QDir::toNativeSeparators(folder);
  if (ending) {
    title = QStringLiteral("Korvalume Viewer is still ending: its save folder has not answered.");
    information = QStringLiteral("The Korvalume Viewer that was quit on the cache folder %1 has no window any more, but "
                                 "it ends only once its save folder answers (a network folder: once its server can be "
                                 "reached again). Start Korvalume Viewer again then; this one closes and changes nothing.")
                      .arg(where);
  } else if (!answers) {
    title = QStringLiteral("Korvalume Viewer does not answer.");
    information = QStringLiteral("Another Korvalume Viewer still holds the cache folder %1 but does not answer, most "
                                 "likely because its save folder is out of reach (a network folder whose server cannot "
                                 "be reached): it ends, or answers again, only once that folder answers. Make the save "
                                 "folder reachable again, then start Korvalume Viewer again; this one closes and "
                                 "changes nothing.")
                      .arg(where);
  } else {
    title = QStringLiteral("Korvalume Viewer is already running.");
    information = QStringLiteral("Another Korvalume Viewer uses the cache folder %1. Use its window; this one closes and "
                                 "changes nothing.")
                      .arg(where);
  }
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
