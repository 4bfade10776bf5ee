// File primitives of the cache: atomic writes through a temporary file in the same
// folder, and the recognition and removal of temporaries a crash left behind.
//
// A temporary's writer holds a lock on it (an open file description lock, which the kernel
// drops when the writer ends, however it ends) from its creation to its rename. A sweep
// removes only a temporary whose lock it can take: one whose writer is gone. A save in
// progress, in this process or in another one on the same folder, is left alone.
//
// A write the folder refuses removes its temporary through the folder it was made in (a
// folder renamed away takes it along); when even that is refused (a read-only folder), the
// temporary is kept in mind, still locked, and removed once the folder can be written again.
//
// The photo the save worker writes can be given up while it is under way (a quit's "Quit
// Now"): it is never renamed into place, and its temporary is removed by its writer, or by
// the save queue's own thread, never by the one who gave it up (the folder may not answer).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "ptp/base/local_name.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"
#include "ptp/cache/cache_testing.h"

namespace {

std::mutex hookMutex;
std::function<bool(const std::string&)> beforeRename;

bool writeAll(int fd, std::span<const uint8_t> data) {
  const uint8_t* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool lockWhole(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// A temporary a refused write could not remove: its folder (opened, so it is found wherever
// the folder goes), its name, and a descriptor that keeps its lock and tells it is the very file.
struct LeftTemp {
  int dirFd = -1, fileFd = -1;
  std::string name;
};
std::mutex leftMutex;
std::deque<LeftTemp> leftTemps;
// Kept in mind at most; an older one is left to the next start's sweep.
constexpr size_t kMaxLeftTemps = 64;

void forget(LeftTemp& t) {
  ::close(t.dirFd);
  ::close(t.fileFd);
}

// Removes the temporary when its name in its folder is still that very file; true once it
// is gone (removed now, or by someone else).
bool removeLeft(const LeftTemp& t) {
  struct stat held, named;
  if (::fstat(t.fileFd, &held) != 0 || held.st_nlink == 0) return true;
  if (::fstatat(t.dirFd, t.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) return true;  // another file now
  return ::unlinkat(t.dirFd, t.name.c_str(), 0) == 0;
}

// Removes a refused temporary through its folder, or keeps it in mind for a later try.
void removeRefusedTemp(int dirFd, int fileFd, const std::string& temp) {
  const size_t slash = temp.rfind('/');
  LeftTemp t{dirFd, fileFd, slash == std::string::npos ? temp : temp.substr(slash + 1)};
  if (t.dirFd < 0 || t.fileFd < 0) {
    ::unlink(temp.c_str());
    if (t.dirFd >= 0) ::close(t.dirFd);
    if (t.fileFd >= 0) ::close(t.fileFd);
    return;
  }
  if (removeLeft(t)) {
    forget(t);
    return;
  }
  std::lock_guard lock(leftMutex);
  leftTemps.push_back(t);
  if (leftTemps.size() > kMaxLeftTemps) {
    forget(leftTemps.front());
    leftTemps.pop_front();
  }
}

// A new temporary in folder, locked by this writer; -1 when none could be made.
int makeLockedTemp(const std::string& folder, std::string_view marker, std::string& temp) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    temp = folder + "/" + std::string(marker) + "XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (lockWhole(fd)) {
      struct stat st;
      // A sweep may have taken it between its creation and our lock: then it is gone.
      if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    } else if (errno != EAGAIN && errno != EACCES) {
      return fd;  // a folder without locks: written unlocked, and no sweep removes it
    }
    ::close(fd);  // a sweep took it first: it removes it, or has
  }
  return -1;
}

// Whether the file `fd`, made at `path`, is in the folder `dirFd` under that name.
bool inFolder(int dirFd, int fd, const std::string& path) {
  struct stat held, named;
  const std::string name = path.substr(path.rfind('/') + 1);
  return ::fstat(fd, &held) == 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes the temporary `name` when its writer is gone: the sweep takes the writer's lock
// and removes the very file it locked. One it cannot open or lock is left.
void removeIfWriterGone(int dirFd, const char* name) {
  int fd = ::openat(dirFd, name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat locked, named;
  if (::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && lockWhole(fd) &&
      ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == locked.st_dev &&
      named.st_ino == locked.st_ino)
    ::unlinkat(dirFd, name, 0);
  ::close(fd);
}

}  // namespace

// The photo the save worker is writing, which a quit may give up while it is under way.
struct CacheWriteInHand {
  std::mutex mutex;
  std::span<const uint8_t> bytes;
  enum class State { Open, GivenUp, Renaming, Landed } state = State::Open;
  // Its temporary while it is written: the writer's descriptors (kept open by it until it
  // lets them go here) and the name in that folder.
  int dirFd = -1, fileFd = -1;
  std::string name;
};

namespace {

thread_local std::shared_ptr<CacheWriteInHand> tWriteInHand;

// This thread's write in hand, when it writes exactly those bytes.
std::shared_ptr<CacheWriteInHand> writeInHandOf(std::span<const uint8_t> data) {
  const auto& w = tWriteInHand;
  return w && w->bytes.data() == data.data() && w->bytes.size() == data.size() ? w : nullptr;
}

}  // namespace

std::shared_ptr<CacheWriteInHand> cacheWriteInHand(std::span<const uint8_t> bytes) {
  auto w = std::make_shared<CacheWriteInHand>();
  w->bytes = bytes;
  return w;
}

void cacheSetWriteInHand(std::shared_ptr<CacheWriteInHand> write) { tWriteInHand = std::move(write); }

bool cacheGiveUpWriteInHand(CacheWriteInHand& w, std::function<void()>& removeTemp) {
  std::lock_guard lock(w.mutex);
  if (w.state == CacheWriteInHand::State::Renaming || w.state == CacheWriteInHand::State::Landed) return false;
  w.state = CacheWriteInHand::State::GivenUp;
  // Its temporary goes, but not on this thread: the folder may not answer (its writer may be
  // stuck in it). Copies of its descriptors keep that very file in view for whoever removes
  // it, whatever the writer closes meanwhile; copying them asks nothing of the folder, and
  // closing them (which a network folder may hold) is the remover's.
  if (w.dirFd >= 0 && w.fileFd >= 0) {
    std::shared_ptr<LeftTemp> t(
        new LeftTemp{::fcntl(w.dirFd, F_DUPFD_CLOEXEC, 0), ::fcntl(w.fileFd, F_DUPFD_CLOEXEC, 0), w.name},
        [](LeftTemp* p) {
          if (p->dirFd >= 0) ::close(p->dirFd);
          if (p->fileFd >= 0) ::close(p->fileFd);
          delete p;
        });
    removeTemp = [t = std::move(t)] {
      if (t->dirFd >= 0 && t->fileFd >= 0) removeLeft(*t);
    };
  }
  return true;
}

bool cacheWriteInHandOpen(CacheWriteInHand& w) {
  std::lock_guard lock(w.mutex);
  return w.state == CacheWriteInHand::State::Open;
}

void cacheSetBeforeRenameHook(std::function<bool(const std::string&)> hook) {
  std::lock_guard lock(hookMutex);
  beforeRename = std::move(hook);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool cacheSameFolder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool cacheIsTempName(std::string_view name) {
  for (std::string_view marker : {kTempMarkerA, kTempMarkerB}) {
    if (!name.starts_with(marker) || name.size() != marker.size() + 6) continue;
    bool plain = true;
    for (char c : name.substr(marker.size()))
      plain = plain && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (plain) return true;
  }
  return false;
}

std::string cacheTempMarker() {
  // Temporaries never start with the download prefix (the counter rescan reads those)
  // and never end in ".obj" (the loader reads those).
  const std::string& prefix = cacheState().prefix;
  return std::string((!prefix.empty() && prefix[0] == kTempMarkerA[0]) ? kTempMarkerB : kTempMarkerA);
}

bool cacheAtomicWrite(const std::string& path, std::span<const uint8_t> data, bool durable) {
  return cacheAtomicWrite(path, data, durable, cacheTempMarker());
}

void cacheRemoveLeftTemps() {
  std::lock_guard lock(leftMutex);
  for (auto it = leftTemps.begin(); it != leftTemps.end();) {
    if (removeLeft(*it)) {
      forget(*it);
      it = leftTemps.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

// Moves the temporary to its name only while nothing is there: a file the viewer did not
// write (a card copied in by hand, another computer on the share) is never replaced. Where
// the file system has no such rename, a link does the same and the temporary's name goes;
// where it has neither (some network shares), the name is looked at just before a plain
// rename, and only a file that comes in between could be replaced.
bool renameNew(const std::string& temp, const std::string& path, bool& existed) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) {
    existed = true;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return true;
  }
  if (errno == EEXIST) {
    existed = true;
    return false;
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    existed = true;
    return false;
  }
  return errno == ENOENT && ::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

bool cacheAtomicWrite(const std::string& path, std::span<const uint8_t> data, bool durable, std::string_view marker,
                      bool* existed) {
  if (existed) *existed = false;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  // What earlier refused writes left goes once a folder takes writes again.
  bool anyLeft;
  {
    std::lock_guard lock(leftMutex);
    anyLeft = !leftTemps.empty();
  }
  if (anyLeft) cacheRemoveLeftTemps();
  // The photo the save worker writes, which a quit may give up meanwhile.
  const std::shared_ptr<CacheWriteInHand> inHand = writeInHandOf(data);
  using InHand = CacheWriteInHand::State;
  if (inHand) {
    std::lock_guard lock(inHand->mutex);
    if (inHand->state == InHand::GivenUp) return false;
  }
  // The folder, opened before its temporary is made in it: a refused write removes it
  // there, wherever the folder has gone meanwhile.
  const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string temp;
  int fd = makeLockedTemp(folder, marker, temp);
  if (fd < 0) {
    if (dirFd >= 0) ::close(dirFd);
    return false;
  }
  if (dirFd >= 0 && !inFolder(dirFd, fd, temp)) {
    // The folder was replaced in between: the temporary is in another one of that name.
    ::unlink(temp.c_str());
    ::close(fd);
    ::close(dirFd);
    return false;
  }
  // The lock lives as long as any descriptor of the file stays open: this one keeps it up
  // to the rename, while the close below still reports a failed write.
  int hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  bool givenUp = false;
  if (inHand) {
    // Shown to whoever gives it up, until the rename or the end of the write.
    std::lock_guard lock(inHand->mutex);
    givenUp = inHand->state == InHand::GivenUp;
    if (!givenUp) {
      inHand->dirFd = dirFd;
      inHand->fileFd = hold;
      inHand->name = temp.substr(temp.rfind('/') + 1);
    }
  }
  // Its descriptors are the writer's again; true when it may be renamed into place.
  auto letGo = [&](bool renaming) {
    if (!inHand) return true;
    std::lock_guard lock(inHand->mutex);
    inHand->dirFd = inHand->fileFd = -1;
    if (inHand->state == InHand::GivenUp) return false;
    if (renaming) inHand->state = InHand::Renaming;
    return true;
  };
  bool ok = !givenUp && hold >= 0 && ::fchmod(fd, 0644) == 0 && writeAll(fd, data) &&
            (!durable || ::fdatasync(fd) == 0);
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    std::function<bool(const std::string&)> hook;
    {
      std::lock_guard lock(hookMutex);
      hook = beforeRename;
    }
    if (hook && !hook(temp)) {  // left behind on purpose, as a crash would
      letGo(false);
      ::close(hold);
      if (dirFd >= 0) ::close(dirFd);
      return false;
    }
    // A photo given up meanwhile never lands: its temporary goes as a refused one's does.
    bool there = false;
    ok = letGo(true) &&
         (existed ? renameNew(temp, path, there) : ::rename(temp.c_str(), path.c_str()) == 0);
    if (existed) *existed = there;
    if (inHand) {
      std::lock_guard lock(inHand->mutex);
      if (inHand->state == InHand::Renaming) inHand->state = ok ? InHand::Landed : InHand::Open;
    }
  } else {
    letGo(false);
  }
  if (!ok) {
    removeRefusedTemp(dirFd, hold, temp);  // takes both descriptors
    return false;
  }
  if (hold >= 0) ::close(hold);
  if (dirFd >= 0) ::close(dirFd);
  return true;
}

void cacheRemoveStaleTemps(const std::string& folder) {
  if (folder.empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> temps;
  while (dirent* d = ::readdir(dir)) {
    if (cacheIsTempName(d->d_name)) temps.emplace_back(d->d_name);
  }
  cacheRemoveStaleTemps(::dirfd(dir), temps);
  ::closedir(dir);
}

void cacheRemoveStaleTemps(int dirFd, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (cacheIsTempName(name)) removeIfWriterGone(dirFd, name.c_str());
}

bool cacheHasCacheSuffix(std::string_view name) {
  for (std::string_view s : {".obj", ".thumb", ".edit", ".small", ".saved", ".gone"})
    if (name.size() > s.size() && name.ends_with(s)) return true;
  return false;
}

std::vector<std::string> cacheCacheCompanionPaths(const CacheEntry& e) {
  return cacheCacheCompanionPaths(e, cacheState().cacheFolder);
}

std::vector<std::string> cacheCacheCompanionPaths(const CacheEntry& e, const std::string& cacheFolder) {
  std::vector<std::string> paths;
  for (Companion c : kAllCompanions) {
    if (companionInDownloadFolder(c)) continue;
    paths.push_back(e.paths[size_t(c)].value_or(cacheJoin(cacheFolder, e.local + companionSuffix(c))));
  }
  paths.push_back(cacheJoin(cacheFolder, e.local + ".obj"));
  paths.push_back(identityPath(e, cacheFolder));
  if (!e.loadedFrom.empty()) paths.push_back(e.loadedFrom);
  return paths;
}

void cacheUnlinkAll(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) ::unlink(p.c_str());
}
