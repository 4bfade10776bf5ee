#pragma once
// The cache's own files in its folder (records and the companions beside them): their prune
// and the rest of a launch's work on them, and what a session found there when it began, so
// that discarding that session takes only what it found: never what was stored since, never
// the saved images of the download folder.
#include <QFileInfo>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "ptp/cache/cache_let_go.h"

// Files past this many in the cache folder are left out of a snapshot (and so kept).
constexpr size_t kCacheSnapshotMaxFiles = 200000;

// True for a regular file (not a link) whose name carries one of the cache's own suffixes
// (in the cache folder or its retired stems' folder).
// Nothing else in the folder is ours to remove: a user may keep photos there (the save
// folder is never this one: choosing it is refused).
bool isCacheOwnFile(const QFileInfo& file);

// The start-up prune: every file of the cache's own in folder (and retired stems' files in
// its retired stems' folder) last modified before `limit` goes (a record as a load lets one
// go, its stem retired first; a retired stem's file only while no loaded session stamped it
// since), but an identity, which goes with its record only. Each file only while it still
// is what the prune saw: the cache may be storing meanwhile. `stop` ends it between steps.
void pruneCacheFolder(const QString& folder, time_t limit, const std::function<bool()>& stop = {});
// How old a file of the cache is when the prune removes it: three days.
constexpr time_t kCachePruneAge = 259200;

// What a launch does after its load, where nobody waits for it: the let go of what the load
// left (see cacheLoadKeeping), then the prune. One runs at a time: a load takes its turn
// before it loads, which ends the upkeep running at its next step and waits for it; Clear
// Cache does the same. The end of the application ends it too (it runs on a worker the end
// waits for).
uint64_t takeCacheUpkeepTurn();
// The work of the load that took `turn`, which ends with it; nothing of it is done once a
// later turn was taken. pruneBefore: the prune's limit, the one the load kept from (none:
// no prune).
void runCacheUpkeep(uint64_t turn, const QString& folder, const CacheLetGo& letGo = {},
                    std::optional<time_t> pruneBefore = std::nullopt);
// Until no turn is held, or the deadline: true when none is.
bool waitForCacheUpkeep(std::chrono::milliseconds deadline);

class CacheFolderSnapshot {
 public:
  CacheFolderSnapshot() = default;

  // The cache's own files in folder, and in its retired stems' folder (named
  // "Retired/<name>" here), as they are now.
  static CacheFolderSnapshot take(const QString& folder);

  size_t size() const { return files_.size(); }

  // Whether the folder's file of that name is still the very file seen then: false when it
  // was not there, or has been written or removed since.
  bool holdsUnchanged(const std::string& name) const;

  // Whether the folder held a file of that name then, whatever became of it since; true
  // as well when the snapshot could not see every file.
  bool held(const std::string& name) const {
    return files_.count(name) != 0 || files_.size() >= kCacheSnapshotMaxFiles;
  }

  // Removes the snapshot's files that are still the very files seen then, holding off the
  // cache's stores (never its readers) so that none interleaves. An object stored again since keeps all its files:
  // when any file of a name changed or appeared, none of that name's files goes. Returns
  // how many were removed.
  int removeUnchanged() const;

  // A file's identity: a file rewritten (written aside and renamed into place) is another.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const Identity&) const = default;
  };

 private:
  QString folder_;
  std::unordered_map<std::string, Identity> files_;
};

// The cache as it was just before the current session started, noted by the connect run:
// the device may push a shot at once, before the main window's session list looks. The
// list takes it (once); a window opened without a connect run takes its own.
void noteCacheBeforeSession(CacheFolderSnapshot snapshot);
std::optional<CacheFolderSnapshot> takeCacheBeforeSession();
