// Which saved files an entry owns, on disk beside its record. A saved name made unique
// ("IMG_1_2.JPG") or a file under the entry's name that belongs to an older object is
// known only here after a restart; without it the entry would take the older file for its
// own. One line per download-folder companion:
//   owned <kind> <name>     the entry wrote that file (name escaped: '%' and newline)
//   folder <kind> <folder>  the folder it was written to (escaped alike); the name binds there
//                           only. Without it (written by an earlier build) the save folder's.
//   bytes <kind> <length>   the length of the file as the entry wrote it
//   foreign <kind>          the file under the entry's own name is another object's
//   givenup                 a photo held for the entry was given up (CacheEntry::heldGivenUp)
//   savedgone               a saved file of the entry went and its name went to another
//                           photo (CacheEntry::savedGone)
// A companion not listed is unknown: it may be read by name, never replaced or removed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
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

// The folder a path was joined from (cacheJoin puts "//" between folder and name, and a
// name holds no "/"), as it was given, so that joining it again gives the same path.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || path[slash - 1] != '/') return {};
  return path.substr(0, slash - 1);
}

// A folder read back: an absolute path, of no more than a save folder's length.
bool plainFolder(const std::string& folder) {
  return !folder.empty() && folder[0] == '/' && folder.size() <= kDownloadFolderMax &&
         folder.find('\0') == std::string::npos && folder.find('\n') == std::string::npos;
}

std::string ownedLines(std::string_view word, const std::string& path, uint64_t bytes) {
  std::string text = "owned " + std::string(word) + " " + escape(baseName(path)) + "\n";
  if (const std::string folder = folderOf(path); !folder.empty())
    text += "folder " + std::string(word) + " " + escape(folder) + "\n";
  if (bytes) text += "bytes " + std::string(word) + " " + std::to_string(bytes) + "\n";
  return text;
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

bool cacheWriteIdentity(const CacheEntry& e, const std::optional<std::pair<Companion, std::string>>& pending,
                        uint64_t pendingBytes) {
  std::string text;
  CacheLock table = cacheTableLock();
  for (const Kind& k : kKinds) {
    const size_t i = size_t(k.companion);
    if (pending && pending->first == k.companion)
      text += ownedLines(k.word, pending->second, pendingBytes);
    else if (e.owned[i] && e.paths[i])
      text += ownedLines(k.word, *e.paths[i], e.ownedBytes[i]);
    else if (e.foreign[i])
      text += "foreign " + std::string(k.word) + "\n";
  }
  if (e.heldGivenUp) text += "givenup\n";
  if (e.savedGone) text += "savedgone\n";
  table.unlock();
  return cacheAtomicWrite(identityPath(e), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                          false);
}

namespace {

enum class Line { Owned, Folder, Bytes, Foreign };

// Each whole line of an identity's text about a companion: its state, its companion and,
// for "owned" its saved name, for "folder" that name's folder (lines whose value is not a
// plain file name or folder are skipped). `givenUp` is set by a "givenup" line.
template <class Fn>
void forEachLine(std::string_view rest, Fn&& fn, bool* givenUp = nullptr, bool* savedGone = nullptr) {
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // a cut last line is not trusted
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line == "givenup" || line == "savedgone") {
      if (bool* flag = line == "givenup" ? givenUp : savedGone) *flag = true;
      continue;
    }
    size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string_view state = line.substr(0, space), tail = line.substr(space + 1);
    size_t nameAt = tail.find(' ');
    std::string_view word = tail.substr(0, nameAt);
    for (const Kind& k : kKinds) {
      if (word != k.word) continue;
      if (state == "foreign" && nameAt == std::string_view::npos) {
        fn(Line::Foreign, k.companion, std::string());
      } else if (state == "owned" && nameAt != std::string_view::npos) {
        auto name = unescape(tail.substr(nameAt + 1));
        if (name && plainFileName(*name)) fn(Line::Owned, k.companion, *name);
      } else if (state == "folder" && nameAt != std::string_view::npos) {
        auto folder = unescape(tail.substr(nameAt + 1));
        if (folder && plainFolder(*folder)) fn(Line::Folder, k.companion, *folder);
      } else if (state == "bytes" && nameAt != std::string_view::npos) {
        const std::string_view digits = tail.substr(nameAt + 1);
        if (!digits.empty() && digits.size() <= 19 && digits.find_first_not_of("0123456789") == std::string_view::npos)
          fn(Line::Bytes, k.companion, std::string(digits));
      }
      break;
    }
  }
}

struct SavedName {
  Companion companion;
  std::string name;
  std::optional<std::string> folder;  // none: written by an earlier build
  uint64_t bytes = 0;                 // 0: not said
  std::string in(const std::string& saveFolder) const { return cacheJoin(folder.value_or(saveFolder), name); }
};

// The saved files an identity's text names, by companion, each with the folder it was
// written to where the text says.
std::vector<SavedName> savedNames(std::string_view text, std::vector<Companion>* foreign = nullptr,
                                  bool* givenUp = nullptr, bool* savedGone = nullptr) {
  std::array<std::optional<std::string>, kCompanionCount> names, folders;
  std::array<uint64_t, kCompanionCount> bytes{};
  forEachLine(
      text,
      [&](Line line, Companion c, const std::string& value) {
        if (line == Line::Owned) names[size_t(c)] = value;
        else if (line == Line::Folder) folders[size_t(c)] = value;
        else if (line == Line::Bytes) bytes[size_t(c)] = std::stoull(value);
        else if (foreign) foreign->push_back(c);
      },
      givenUp, savedGone);
  std::vector<SavedName> out;
  for (const Kind& k : kKinds) {
    const size_t i = size_t(k.companion);
    if (names[i]) out.push_back({k.companion, *names[i], folders[i], bytes[i]});
  }
  return out;
}

}  // namespace

void cacheReadIdentity(CacheEntry& e, const std::string& cacheFolder, const std::string& saveFolder) {
  auto text = readSmallFile(identityPath(e, cacheFolder));
  if (!text) return;
  std::vector<Companion> foreign;
  bool givenUp = false, savedGone = false;
  const auto saved = savedNames(*text, &foreign, &givenUp, &savedGone);
  for (Companion c : foreign) e.foreign[size_t(c)] = true;
  for (const SavedName& n : saved) {
    e.paths[size_t(n.companion)] = n.in(saveFolder);
    e.ownedBytes[size_t(n.companion)] = n.bytes;
    e.owned[size_t(n.companion)] = true;
    e.foreign[size_t(n.companion)] = false;
  }
  e.heldGivenUp = givenUp;
  e.savedGone = savedGone;
}

void cacheKeepGivenUp() {
  CacheLock writer = cacheWriterLock();
  std::set<std::string> stems;
  {
    CacheLock table = cacheTableLock();
    stems.swap(cacheState().givenUpUnwritten);
  }
  for (const std::string& stem : stems) {
    const CacheEntry* marked = nullptr;
    {
      CacheLock table = cacheTableLock();
      for (const CacheEntry& e : cacheState().entries)
        if (e.local == stem && e.heldGivenUp) marked = &e;
    }
    // Writers change no entry meanwhile, and none goes while the writers' lock is held.
    if (marked) cacheWriteIdentity(*marked);
  }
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
    // Its names as the identity has them: with their folder where it said one.
    std::set<std::string> before;
    auto key = [](const SavedName& n) {
      return std::to_string(int(n.companion)) + " " + n.name + "\n" + n.folder.value_or("");
    };
    if (auto retired = readSmallFile(path))
      for (const SavedName& n : savedNames(*retired)) before.insert(key(n));
    for (const SavedName& n : savedNames(*text))
      for (const Kind& k : kKinds) {
        if (k.companion != n.companion || before.count(key(n))) continue;
        kept += "owned " + std::string(k.word) + " " + escape(n.name) + "\n";
        if (n.folder) kept += "folder " + std::string(k.word) + " " + escape(*n.folder) + "\n";
      }
  }
  if (kept.empty()) {
    cacheRetireStem(path);
    return fileExists(path);
  }
  const int fd = cacheOpenRetired(path, O_WRONLY | O_CREAT | O_APPEND);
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
  std::vector<std::string> texts;
  {
    std::lock_guard lock(gStampMutex);
    // Where this build retires it, and beside the records, where an earlier build did.
    for (const std::string& retired : {cacheRetiredPath(cacheFolder, stem), cacheEarlierRetiredPath(cacheFolder, stem)})
      if (auto text = readSmallFile(retired)) {
        texts.push_back(std::move(*text));
        // Still named by a session that was loaded: kept past the prune's age for as long as one is.
        ::utimensat(AT_FDCWD, retired.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
      }
  }
  // Let go by this launch's load and not yet retired: its record and identity still wait
  // for the let go, which keeps these very names.
  if (texts.empty() && !cacheStemHeld(stem))
    if (auto text = readSmallFile(cacheJoin(cacheFolder, stem + std::string(kIdentitySuffix))))
      texts.push_back(std::move(*text));
  std::vector<SavedName> names;
  for (const std::string& text : texts)
    for (SavedName& n : savedNames(text)) names.push_back(std::move(n));
  for (const SavedName& n : names) {
    const std::string path = n.in(saveFolder);
    if (std::find(saved.begin(), saved.end(), path) != saved.end()) continue;  // kept in both places
    // A name a photo the cache keeps has taken since (its file had gone) is that photo's now.
    CacheLock table = cacheTableLock();
    if (!cacheClaimedByOther(path, 0) && !cacheIsReserved(path)) saved.push_back(path);
  }
  return saved;
}
