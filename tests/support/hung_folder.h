#pragma once
// A folder that stops answering, as a network folder whose server went away: a file system
// of its own (FUSE, served by a thread of this process over a real folder) that answers
// every call until the first one of a kind it is told to hang on, and from then on answers
// none, whoever makes it (stat, unlink and close included), until it is released. The
// calls held are then answered in their order. The hold is bounded (60 s unless said
// otherwise): a thread stuck behind it is reported by its test (heldToTheBound) rather than
// hung, and a process ending with calls held can still end.
//
// Made `armed` false, it hangs only once armed (by a child process through Remote::arm).
// A child process sees it hang by the file hungPath() and releases it by making the file
// releasePath() (both outside the folder; Remote reads them from the environment that
// exportToChildren sets). The device is opened close-on-exec, so a child never keeps the
// folder's server alive.
//
// Needs the right to mount (root) and /dev/fuse; available() says whether it is mounted.
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

class HungFolder {
 public:
  // What it stops answering at: the first write into, or the first rename of, a file whose
  // name starts with `prefix` (the cache's temporaries, say); Look, the first lookup of such
  // a name (where a stat, an open or a read of that file begins); or, Any, the first call of
  // any kind once armed (a share out of reach before the program starts; `prefix` unused).
  enum class At { Write, Rename, Look, Any };

  HungFolder(At at, std::string prefix, std::chrono::seconds bound = std::chrono::seconds(60), bool armed = true)
      : at_(at), prefix_(std::move(prefix)), bound_(bound), armed_(armed) {
    char base[] = "/tmp/kv-hung-XXXXXX";
    if (!::mkdtemp(base)) return;
    base_ = base;
    backing_ = base_ + "/backing";
    path_ = base_ + "/folder";
    release_ = base_ + "/release";
    hungMark_ = base_ + "/hung";
    if (::mkdir(backing_.c_str(), 0755) != 0 || ::mkdir(path_.c_str(), 0755) != 0) return;
    root_ = ::open(backing_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    fuse_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (root_ < 0 || fuse_ < 0) return;
    const std::string options =
        "fd=" + std::to_string(fuse_) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (::mount("kvtest-hung", path_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      ::close(fuse_);
      fuse_ = -1;
      return;
    }
    mounted_ = true;
    nodes_[FUSE_ROOT_ID] = "";
    thread_ = std::thread([this] { serve(); });
  }
  ~HungFolder() {
    if (::getenv(kBaseVariable) && base_ == ::getenv(kBaseVariable)) {
      ::unsetenv(kFolderVariable);
      ::unsetenv(kBaseVariable);
    }
    release();
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (fuse_ >= 0) ::close(fuse_);
    if (root_ >= 0) ::close(root_);
    if (!base_.empty()) {
      const std::string rm = "rm -rf '" + base_ + "'";
      (void)!std::system(rm.c_str());
    }
  }
  HungFolder(const HungFolder&) = delete;
  HungFolder& operator=(const HungFolder&) = delete;

  bool available() const { return mounted_; }
  // The folder to use, and the real one behind it (read there after the end).
  const std::string& path() const { return path_; }
  const std::string& backing() const { return backing_; }
  const std::string& releasePath() const { return release_; }
  const std::string& hungPath() const { return hungMark_; }

  // The folder, as a child process started from now on finds it (Remote).
  static constexpr const char* kFolderVariable = "KV_HUNG_FOLDER";
  static constexpr const char* kBaseVariable = "KV_HUNG_BASE";
  void exportToChildren() const {
    ::setenv(kFolderVariable, path_.c_str(), 1);
    ::setenv(kBaseVariable, base_.c_str(), 1);
  }

  // A child's side: the folder, whether it hangs now, and its release.
  struct Remote {
    static std::string folder() { return env(kFolderVariable); }
    static bool hung() { return !env(kBaseVariable).empty() && ::access((env(kBaseVariable) + "/hung").c_str(), F_OK) == 0; }
    static void release() { touch("/release"); }
    static void arm() { touch("/arm"); }
    static void touch(const char* name) {
      const int fd = ::open((env(kBaseVariable) + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    static std::string env(const char* name) {
      const char* v = std::getenv(name);
      return v ? v : "";
    }
  };

  // Until it has stopped answering, or the bound passes.
  bool waitHung(std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!hung_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return hung_;
  }
  bool hung() const { return hung_; }
  // Made `armed` false: hangs from now on, at the next call of its kind (as Remote::arm).
  // What the kernel still owes of this process's earlier calls (the release of a file closed
  // before) is answered first, by a call behind it: sent late, it would be the one held.
  void arm() const {
    struct stat st;
    (void)::stat((path_ + "/.kv-answered").c_str(), &st);
    const int fd = ::open((base_ + "/arm").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  // Calls it holds now, unanswered.
  size_t held() const { return heldCount_; }
  void release() { released_ = true; }
  // Whether the hold ended at its bound rather than at a release: something waited on it.
  bool heldToTheBound() const { return boundPassed_; }

 private:
  struct Dir {
    std::vector<std::pair<std::string, struct stat>> entries;
  };

  void serve() {
    std::vector<char> buffer(kBuffer);
    std::deque<std::vector<char>> held;
    for (;;) {
      pollfd p{fuse_, POLLIN, 0};
      ::poll(&p, 1, 10);
      if (hung_ && !released_ && ::access(release_.c_str(), F_OK) == 0) released_ = true;
      if (hung_ && !released_ && std::chrono::steady_clock::now() - hungSince_ > bound_) {
        boundPassed_ = true;
        released_ = true;
      }
      if (released_ && !held.empty()) {
        for (auto& request : held) handle(request.data(), request.size());
        held.clear();
        heldCount_ = 0;
      }
      if (stop_ && held.empty()) return;
      if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        continue;
      }
      const ssize_t n = ::read(fuse_, buffer.data(), buffer.size());
      if (n < ssize_t(sizeof(fuse_in_header))) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
        if (n < 0 && errno == ENODEV) return;  // unmounted
        continue;
      }
      const auto* in = reinterpret_cast<const fuse_in_header*>(buffer.data());
      if (in->opcode == FUSE_FORGET || in->opcode == FUSE_BATCH_FORGET || in->opcode == FUSE_INTERRUPT) continue;
      if (!armed_ && ::access((base_ + "/arm").c_str(), F_OK) == 0) armed_ = true;
      const bool starts = !hung_ && armed_ && startsHang(*in, buffer.data() + sizeof(fuse_in_header));
      if (starts || (hung_ && !released_)) {
        // Counted before it is said to hang: one who saw it hang finds the call held.
        held.emplace_back(buffer.data(), buffer.data() + n);
        heldCount_ = held.size();
        if (starts) {
          hungSince_ = std::chrono::steady_clock::now();
          hung_ = true;
          const int fd = ::open(hungMark_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
          if (fd >= 0) ::close(fd);
        }
        continue;
      }
      handle(buffer.data(), size_t(n));
    }
  }

  bool startsHang(const fuse_in_header& in, const char* arg) {
    auto named = [&](const std::string& name) { return name.rfind(prefix_, 0) == 0; };
    if (at_ == At::Any) return in.opcode != FUSE_INIT;
    if (at_ == At::Write && in.opcode == FUSE_WRITE) {
      const auto* w = reinterpret_cast<const fuse_write_in*>(arg);
      auto it = fileNames_.find(w->fh);
      return it != fileNames_.end() && named(it->second);
    }
    if (at_ == At::Look && in.opcode == FUSE_LOOKUP) return named(arg);
    if (at_ == At::Rename && (in.opcode == FUSE_RENAME || in.opcode == FUSE_RENAME2)) {
      const char* names = arg + (in.opcode == FUSE_RENAME ? sizeof(fuse_rename_in) : sizeof(fuse_rename2_in));
      return named(names);
    }
    return false;
  }

  std::string pathOf(uint64_t node) {
    auto it = nodes_.find(node);
    return it == nodes_.end() ? std::string() : it->second;
  }
  static std::string rel(const std::string& p) { return p.empty() ? std::string(".") : p; }
  static std::string child(const std::string& parent, const char* name) {
    return parent.empty() ? std::string(name) : parent + "/" + name;
  }
  uint64_t nodeFor(const std::string& p) {
    for (auto& [id, path] : nodes_)
      if (path == p) return id;
    nodes_[next_] = p;
    return next_++;
  }
  static fuse_attr attrOf(const struct stat& st) {
    fuse_attr a{};
    a.ino = st.st_ino;
    a.size = uint64_t(st.st_size);
    a.blocks = uint64_t(st.st_blocks);
    a.atime = uint64_t(st.st_atim.tv_sec);
    a.mtime = uint64_t(st.st_mtim.tv_sec);
    a.ctime = uint64_t(st.st_ctim.tv_sec);
    a.atimensec = uint32_t(st.st_atim.tv_nsec);
    a.mtimensec = uint32_t(st.st_mtim.tv_nsec);
    a.ctimensec = uint32_t(st.st_ctim.tv_nsec);
    a.mode = st.st_mode;
    a.nlink = uint32_t(st.st_nlink);
    a.uid = st.st_uid;
    a.gid = st.st_gid;
    a.blksize = uint32_t(st.st_blksize);
    return a;
  }

  void reply(uint64_t unique, int error, const void* data = nullptr, size_t size = 0) {
    fuse_out_header out{};
    out.len = uint32_t(sizeof out + (error == 0 ? size : 0));
    out.error = error;
    out.unique = unique;
    std::vector<char> whole(out.len);
    std::memcpy(whole.data(), &out, sizeof out);
    if (error == 0 && size > 0) std::memcpy(whole.data() + sizeof out, data, size);
    (void)!::write(fuse_, whole.data(), whole.size());
  }
  template <class T>
  void replyWith(uint64_t unique, const T& value) {
    reply(unique, 0, &value, sizeof value);
  }
  void replyEntry(uint64_t unique, const std::string& p) {
    struct stat st;
    if (::fstatat(root_, rel(p).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return reply(unique, -errno);
    fuse_entry_out e{};
    e.nodeid = nodeFor(p);
    e.attr = attrOf(st);
    replyWith(unique, e);
  }

  void handle(const char* request, size_t size) {
    const auto* in = reinterpret_cast<const fuse_in_header*>(request);
    const char* arg = request + sizeof(fuse_in_header);
    (void)size;
    const uint64_t u = in->unique;
    const std::string self = pathOf(in->nodeid);
    switch (in->opcode) {
      case FUSE_INIT: {
        const auto* i = reinterpret_cast<const fuse_init_in*>(arg);
        fuse_init_out o{};
        o.major = FUSE_KERNEL_VERSION;
        o.minor = FUSE_KERNEL_MINOR_VERSION;
        o.max_readahead = i->max_readahead;
        o.max_write = kMaxWrite;
        o.max_background = 16;
        o.congestion_threshold = 12;
        o.time_gran = 1;
        return replyWith(u, o);
      }
      case FUSE_LOOKUP:
        return replyEntry(u, child(self, arg));
      case FUSE_GETATTR: {
        const auto* g = reinterpret_cast<const fuse_getattr_in*>(arg);
        struct stat st;
        const int r = (g->getattr_flags & FUSE_GETATTR_FH) ? ::fstat(int(g->fh), &st)
                                                           : ::fstatat(root_, rel(self).c_str(), &st, AT_SYMLINK_NOFOLLOW);
        if (r != 0) return reply(u, -errno);
        fuse_attr_out o{};
        o.attr = attrOf(st);
        return replyWith(u, o);
      }
      case FUSE_SETATTR: {
        const auto* s = reinterpret_cast<const fuse_setattr_in*>(arg);
        const bool fh = s->valid & FATTR_FH;
        if ((s->valid & FATTR_MODE) &&
            (fh ? ::fchmod(int(s->fh), s->mode & 07777) : ::fchmodat(root_, rel(self).c_str(), s->mode & 07777, 0)) != 0)
          return reply(u, -errno);
        if (s->valid & FATTR_SIZE) {
          int fd = fh ? int(s->fh) : ::openat(root_, rel(self).c_str(), O_WRONLY | O_CLOEXEC);
          const int r = fd < 0 ? -1 : ::ftruncate(fd, off_t(s->size));
          const int e = errno;
          if (!fh && fd >= 0) ::close(fd);
          if (r != 0) return reply(u, -e);
        }
        struct stat st;
        if (::fstatat(root_, rel(self).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return reply(u, -errno);
        fuse_attr_out o{};
        o.attr = attrOf(st);
        return replyWith(u, o);
      }
      case FUSE_OPEN: {
        const auto* o = reinterpret_cast<const fuse_open_in*>(arg);
        const int fd = ::openat(root_, rel(self).c_str(), int(o->flags & ~(O_CREAT | O_EXCL | O_NOCTTY)) | O_CLOEXEC);
        if (fd < 0) return reply(u, -errno);
        fileNames_[uint64_t(fd)] = self.substr(self.rfind('/') + 1);
        fuse_open_out out{};
        out.fh = uint64_t(fd);
        return replyWith(u, out);
      }
      case FUSE_CREATE: {
        const auto* c = reinterpret_cast<const fuse_create_in*>(arg);
        const char* name = arg + sizeof(fuse_create_in);
        const std::string p = child(self, name);
        const int fd = ::openat(root_, p.c_str(), int(c->flags) | O_CREAT | O_CLOEXEC, c->mode & ~c->umask & 07777);
        if (fd < 0) return reply(u, -errno);
        struct stat st;
        ::fstat(fd, &st);
        fileNames_[uint64_t(fd)] = name;
        struct {
          fuse_entry_out e;
          fuse_open_out o;
        } out{};
        out.e.nodeid = nodeFor(p);
        out.e.attr = attrOf(st);
        out.o.fh = uint64_t(fd);
        return replyWith(u, out);
      }
      case FUSE_READ: {
        const auto* r = reinterpret_cast<const fuse_read_in*>(arg);
        std::vector<char> data(r->size);
        const ssize_t n = ::pread(int(r->fh), data.data(), data.size(), off_t(r->offset));
        if (n < 0) return reply(u, -errno);
        return reply(u, 0, data.data(), size_t(n));
      }
      case FUSE_WRITE: {
        const auto* w = reinterpret_cast<const fuse_write_in*>(arg);
        const ssize_t n = ::pwrite(int(w->fh), arg + sizeof(fuse_write_in), w->size, off_t(w->offset));
        if (n < 0) return reply(u, -errno);
        fuse_write_out o{};
        o.size = uint32_t(n);
        return replyWith(u, o);
      }
      case FUSE_FLUSH:
        return reply(u, 0);
      case FUSE_RELEASE: {
        const auto* r = reinterpret_cast<const fuse_release_in*>(arg);
        fileNames_.erase(r->fh);
        ::close(int(r->fh));
        return reply(u, 0);
      }
      case FUSE_FSYNC: {
        const auto* f = reinterpret_cast<const fuse_fsync_in*>(arg);
        return reply(u, ::fdatasync(int(f->fh)) == 0 ? 0 : -errno);
      }
      case FUSE_UNLINK:
      case FUSE_RMDIR:
        return reply(u, ::unlinkat(root_, child(self, arg).c_str(), in->opcode == FUSE_RMDIR ? AT_REMOVEDIR : 0) == 0
                            ? 0
                            : -errno);
      case FUSE_MKDIR: {
        const auto* m = reinterpret_cast<const fuse_mkdir_in*>(arg);
        const std::string p = child(self, arg + sizeof(fuse_mkdir_in));
        if (::mkdirat(root_, p.c_str(), m->mode & ~m->umask & 07777) != 0) return reply(u, -errno);
        return replyEntry(u, p);
      }
      case FUSE_RENAME:
      case FUSE_RENAME2: {
        uint64_t newDir;
        unsigned flags = 0;
        const char* names;
        if (in->opcode == FUSE_RENAME) {
          newDir = reinterpret_cast<const fuse_rename_in*>(arg)->newdir;
          names = arg + sizeof(fuse_rename_in);
        } else {
          const auto* r = reinterpret_cast<const fuse_rename2_in*>(arg);
          newDir = r->newdir;
          flags = r->flags;
          names = arg + sizeof(fuse_rename2_in);
        }
        const std::string from = child(self, names), to = child(pathOf(newDir), names + std::strlen(names) + 1);
        if (::syscall(SYS_renameat2, root_, from.c_str(), root_, to.c_str(), flags) != 0) return reply(u, -errno);
        for (auto& [id, p] : nodes_)
          if (p == from) p = to;
        return reply(u, 0);
      }
      case FUSE_OPENDIR: {
        const int fd = ::openat(root_, rel(self).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return reply(u, -errno);
        DIR* d = ::fdopendir(fd);
        Dir listing;
        while (dirent* e = ::readdir(d)) {
          struct stat st{};
          ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW);
          listing.entries.emplace_back(e->d_name, st);
        }
        ::closedir(d);
        const uint64_t fh = nextDir_++;
        dirs_[fh] = std::move(listing);
        fuse_open_out out{};
        out.fh = fh;
        return replyWith(u, out);
      }
      case FUSE_READDIR: {
        const auto* r = reinterpret_cast<const fuse_read_in*>(arg);
        const Dir& d = dirs_[r->fh];
        std::vector<char> out;
        for (size_t i = size_t(r->offset); i < d.entries.size(); ++i) {
          const std::string& name = d.entries[i].first;
          const size_t one = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
          if (out.size() + one > r->size) break;
          std::vector<char> entry(one, 0);
          auto* e = reinterpret_cast<fuse_dirent*>(entry.data());
          e->ino = d.entries[i].second.st_ino ? d.entries[i].second.st_ino : 1;
          e->off = i + 1;
          e->namelen = uint32_t(name.size());
          e->type = (d.entries[i].second.st_mode & S_IFMT) >> 12;
          std::memcpy(entry.data() + FUSE_NAME_OFFSET, name.data(), name.size());
          out.insert(out.end(), entry.begin(), entry.end());
        }
        return reply(u, 0, out.data(), out.size());
      }
      case FUSE_RELEASEDIR:
        dirs_.erase(reinterpret_cast<const fuse_release_in*>(arg)->fh);
        return reply(u, 0);
      case FUSE_FSYNCDIR:
      case FUSE_ACCESS:
        return reply(u, 0);
      case FUSE_STATFS: {
        struct statfs s;
        if (::fstatfs(root_, &s) != 0) return reply(u, -errno);
        fuse_statfs_out o{};
        o.st.blocks = s.f_blocks;
        o.st.bfree = s.f_bfree;
        o.st.bavail = s.f_bavail;
        o.st.files = s.f_files;
        o.st.ffree = s.f_ffree;
        o.st.bsize = uint32_t(s.f_bsize);
        o.st.namelen = uint32_t(s.f_namelen);
        o.st.frsize = uint32_t(s.f_frsize);
        return replyWith(u, o);
      }
      default:
        return reply(u, -ENOSYS);
    }
  }

  static constexpr uint32_t kMaxWrite = 128 * 1024;
  static constexpr size_t kBuffer = kMaxWrite + 64 * 1024;

  At at_;
  std::string prefix_;
  std::chrono::seconds bound_;
  bool armed_;
  std::string base_, backing_, path_, release_, hungMark_;
  int root_ = -1, fuse_ = -1;
  bool mounted_ = false;
  std::thread thread_;
  // The server thread's own.
  std::map<uint64_t, std::string> nodes_;
  uint64_t next_ = 2;
  std::map<uint64_t, std::string> fileNames_;  // open files' names, by handle
  std::map<uint64_t, Dir> dirs_;
  uint64_t nextDir_ = 1;
  std::chrono::steady_clock::time_point hungSince_;
  // Shared with the test's threads.
  std::atomic<bool> hung_{false}, released_{false}, stop_{false}, boundPassed_{false};
  std::atomic<size_t> heldCount_{0};
};

}  // namespace kvtest
