// Which saved files an entry owns, on disk beside its record. A saved name made unique
// ("IMG_1_2.JPG") or a file under the entry's name that belongs to an older object is
// known only here after a restart; without it the entry would take the older file for its
// own. One line per download-folder companion:
//   owned <kind> <name>     the entry wrote that file (name escaped: '%' and newline)
//   foreign <kind>          the file under the entry's own name is another object's
// A companion not listed is unknown: it may be read by name, never replaced or removed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ptp/base/local_name.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_let_go.h"
#include "ptp/cache/cache_state.h"

namespace {

struct Kind {
  Companion companion;
  std::string_view word;
};
constexpr Kind kKinds[] = {
    {Companion::Object, "object"}, {Companion::ModJpeg, "modjpeg"}, {Companion::ExtJpeg, "extjpeg"}};

std::string escape(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '%') out += "%25";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    std::string_view code = text.substr(i + 1, 2);
    if (code == "25") out += '%';
    else if (code == "0A") out += '\n';
    else return std::nullopt;
    i += 2;
  }
  return out;
}

// A saved name read back from disk must name a plain file right inside the folder.
bool plainFileName(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos && !cacheIsTempName(name);
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> readSmallFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!cacheReadRegularFile(path, kIdentityFileMax, false, bytes)) return std::nullopt;  // larger: not one we wrote
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string identityPath(const CacheEntry& e) { return identityPath(e, cacheState().cacheFolder); }

std::string identityPath(const CacheEntry& e, const std::string& cacheFolder) {
  return cacheJoin(cacheFolder, e.local + std::string(kIdentitySuffix));
}

bool cacheWriteIdentity(const CacheEntry& e, const std::optional<std::pair<Companion, std::string>>& pending) {
  std::string text;
  CacheLock table = cacheTableLock();
  for (const Kind& k : kKinds) {
    const size_t i = size_t(k.companion);
    if (pending && pending->first == k.companion)
      text += "owned " + std::string(k.word) + " " + escape(baseName(pending->second)) + "\n";
    else if (e.owned[i] && e.paths[i])
      text += "owned " + std::string(k.word) + " " + escape(baseName(*e.paths[i])) + "\n";
    else if (e.foreign[i])
      text += "foreign " + std::string(k.word) + "\n";
  }
  table.unlock();
  return cacheAtomicWrite(identityPath(e), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                          false);
}

namespace {

// Each whole line of an identity's text: its state, its companion and, for "owned", its
// saved name (nullopt where it is not a plain file name).
template <class Fn>
void forEachLine(std::string_view rest, Fn&& fn) {
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // a cut last line is not trusted
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string_view state = line.substr(0, space), tail = line.substr(space + 1);
    size_t nameAt = tail.find(' ');
    std::string_view word = tail.substr(0, nameAt);
    for (const Kind& k : kKinds) {
      if (word != k.word) continue;
      if (state == "foreign" && nameAt == std::string_view::npos) {
        fn(true, k.companion, std::optional<std::string>());
      } else if (state == "owned" && nameAt != std::string_view::npos) {
        auto name = unescape(tail.substr(nameAt + 1));
        if (name && plainFileName(*name)) fn(false, k.companion, name);
      }
      break;
    }
  }
}

}  // namespace

void cacheReadIdentity(CacheEntry& e, const std::string& cacheFolder, const std::string& saveFolder) {
  auto text = readSmallFile(identityPath(e, cacheFolder));
  if (!text) return;
  forEachLine(*text, [&](bool foreign, Companion c, const std::optional<std::string>& name) {
    const size_t i = size_t(c);
    if (foreign) {
      e.foreign[i] = true;
    } else {
      e.paths[i] = cacheJoin(saveFolder, *name);
      e.owned[i] = true;
      e.foreign[i] = false;
    }
  });
}

// The record goes, its photo does not: the files it saved stay where they are. Their names
// are kept in the retired stem's file, so that "Load Session" can tell a row of that photo
// as saved; the prune removes it once no loaded session named it for its age, Clear Cache
// at once. Appended: a cut line is not trusted, and a name kept before stays (one kept
// already, by a let go stopped halfway, is not written twice). Stamped as retired now.
// Not synced: the one letting records go syncs once for its batch, before any of them goes.
bool cacheRetireStemKeepingSaved(const CacheEntry& e, const std::string& cacheFolder) {
  std::string kept;
  const std::string path = retiredStemPath(e, cacheFolder);
  if (auto text = readSmallFile(identityPath(e, cacheFolder))) {
    std::set<std::string> before;
    if (auto retired = readSmallFile(path))
      forEachLine(*retired, [&](bool foreign, Companion c, const std::optional<std::string>& name) {
        if (!foreign) before.insert(std::to_string(int(c)) + " " + *name);
      });
    forEachLine(*text, [&](bool foreign, Companion c, const std::optional<std::string>& name) {
      for (const Kind& k : kKinds)
        if (!foreign && k.companion == c && !before.count(std::to_string(int(c)) + " " + *name))
          kept += "owned " + std::string(k.word) + " " + escape(*name) + "\n";
    });
  }
  if (kept.empty()) {
    cacheRetireStem(path);
    return fileExists(path);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  std::string_view rest = kept;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(size_t(n));
  }
  ::close(fd);
  return rest.empty();
}

namespace {
// A session load stamps the retired stems its rows name; the prune removes those it finds
// old. One at a time, so that none goes between the prune's look and its removal.
std::mutex gStampMutex;
}  // namespace

bool cacheRemoveRetiredStemIfOlder(int dirFd, const std::string& name, time_t limit) {
  std::lock_guard lock(gStampMutex);
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_mtim.tv_sec >= limit)
    return false;
  return ::unlinkat(dirFd, name.c_str(), 0) == 0;
}

std::vector<std::string> cacheSavedFilesLetGo(const PtpObjectInfoStruct& record) {
  std::vector<std::string> saved;
  PtpObjectInfoStruct r = record;
  objectInfoTerminateStrings(r);
  if (r.fileName[0] == '\0') return saved;
  std::string cacheFolder, saveFolder;
  {
    CacheLock table = cacheTableLock();
    cacheFolder = cacheState().cacheFolder;
    saveFolder = cacheDownloadFolderOrCache();
  }
  if (cacheFolder.empty()) return saved;
  std::string stem = localName(objectInfoFileName(r));
  if (const std::optional<uint32_t> mark = objectInfoPhotoMark(r); mark && *mark > 1)
    stem += std::string(kOtherPhotoMark) + std::to_string(*mark);
  const std::string retired = cacheJoin(cacheFolder, stem + std::string(kRetiredSuffix));
  std::optional<std::string> text;
  {
    std::lock_guard lock(gStampMutex);
    text = readSmallFile(retired);
    // Still named by a session that was loaded: kept past the prune's age for as long as one is.
    if (text) ::utimensat(AT_FDCWD, retired.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
  }
  // Let go by this launch's load and not yet retired: its record and identity still wait
  // for the let go, which keeps these very names.
  if (!text && !cacheStemHeld(stem)) text = readSmallFile(cacheJoin(cacheFolder, stem + std::string(kIdentitySuffix)));
  if (!text) return saved;
  forEachLine(*text, [&](bool foreign, Companion, const std::optional<std::string>& name) {
    if (!foreign) saved.push_back(cacheJoin(saveFolder, *name));
  });
  return saved;
}
