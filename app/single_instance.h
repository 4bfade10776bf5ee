#pragma once
// One viewer per cache folder. The running viewer holds a lock on a file in its cache folder
// for its whole life; the kernel drops it when the process ends however it ends, so a crash
// or a kill -9 leaves nothing that keeps the next launch out. A second launch on the same
// folder says so and ends before anything touches the cache or the save folder.
#include <QString>

// The exit status of a launch that found another viewer on its cache folder.
constexpr int kExitAlreadyRunning = 3;

// The lock's file in the cache folder. It stays there: removing it would let a second
// viewer lock a new file beside a first that still holds the old one.
inline constexpr const char* kInstanceLockName = ".korvalume-viewer.lock";

enum class FolderLock {
  Held,          // this process holds it, for the rest of its life
  HeldElsewhere, // another process holds it
  Unavailable,   // no lock could be taken (the folder cannot be made, no locks there)
};

// Takes the lock of folder (made when missing).
FolderLock holdFolderLock(const QString& folder);

// At start-up, before anything touches the folders: takes the cache folder's lock, or tells
// the user that the viewer is already running (on stderr, and in an alert where a screen
// shows one) and returns false; the process then ends with kExitAlreadyRunning. A folder
// that cannot be locked does not keep the viewer from running.
bool claimSingleInstance();
