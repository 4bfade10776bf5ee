#pragma once
// One viewer per cache folder. The running viewer holds a lock on a file in its cache folder
// for its whole life; the kernel drops it when the process ends however it ends, so a crash
// or a kill -9 leaves nothing that keeps the next launch out. A second launch on the same
// folder says so and ends before anything touches the cache or the save folder.
#include <QString>

#include <sys/types.h>

// The exit status of a launch that found another viewer on its cache folder.
constexpr int kExitAlreadyRunning = 3;

// The lock's file in the cache folder. It stays there: removing it would let a second
// viewer lock a new file beside a first that still holds the old one.
inline constexpr const char* kInstanceLockName = ".korvalume-viewer.lock";

// The lock's bytes: the first is held for the process's whole life (the kernel lets it go
// with the process's last thread, so also while threads stuck in a folder that does not
// answer keep an ended process alive: it may still write); the second only until its end
// begins, when its windows are gone. A launch that finds the first held and the second free
// finds a viewer ending, not one whose window could be used.
inline constexpr off_t kLockLifeByte = 0;
inline constexpr off_t kLockRunningByte = 1;

enum class FolderLock {
  Held,          // this process holds it, for the rest of its life
  HeldElsewhere, // another process holds it
  Unavailable,   // no lock could be taken (the folder cannot be made, no locks there)
};

// Takes the lock of folder (made when missing).
FolderLock holdFolderLock(const QString& folder);
// Who holds the lock of folder: none, a viewer running, or one whose end has begun.
enum class OtherViewer { None, Running, Ending };
OtherViewer lookAtFolderLock(const QString& folder);
// Whether the process holding the lock of folder has begun its end (false when none holds
// it, or it is still running).
bool folderLockEnding(const QString& folder);
// Listens, on a socket named after the lock held through lockFd, for a later launch's
// question whether this viewer answers: the listening socket, or -1 (errno says why). Its
// answer is the GUI thread's (claimSingleInstance). System calls only.
int listenForLaunches(int lockFd);
// The end has begun: the running byte of the lock this process holds goes (no-op when it
// holds none). The rest stays until the process's last thread ends.
void markInstanceEnding();

// At start-up, before anything touches the folders: takes the cache folder's lock, or tells
// the user that the viewer is already running (on stderr, and in an alert where a screen
// shows one) and returns false; the process then ends with kExitAlreadyRunning. One that
// is ending is waited for a short while (timing().instanceEndWait); one still ending then
// is told as such: its windows are gone, and it waits for its save folder. One running is
// asked whether it answers (its GUI thread answers, within timing().instanceAnswerWait): one
// killed while a thread of its own is held in a save folder that does not answer lingers with
// its lock, and is told as one that does not answer, never as a window to use. A folder that
// cannot be locked does not keep the viewer from running.
bool claimSingleInstance();
