// Storing records and files. Every write goes through cacheAtomicWrite, as a writer: the
// table lock is taken only to read or change the tables, never over a write.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

#include "ptp/base/filetypes.h"
#include "ptp/base/local_name.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_naming.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"

namespace {

bool writeRecordFile(const CacheEntry& e) {
  return cacheAtomicWrite(recordFilePath(e),
                          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&e.record), kObjectInfoBytes),
                          false);
}

// Whether the entry's row was handed bytes of a photo held for it that were then given up,
// and it has no saved photo since: a record that cannot prove that photo, as the device sent
// it, names another (a second body with one numbering) and takes an entry of its own. Only
// the entry's own mark reaches it (a click's fetch, once the device's photo proved it).
bool givenUpFrom(const CacheEntry& e, const PtpObjectInfoStruct& record) {
  if (objectInfoPhotoMark(record)) return false;
  CacheLock table = cacheTableLock();
  return e.heldGivenUp && !(e.owned[size_t(Companion::Object)] && e.paths[size_t(Companion::Object)]) &&
         !cacheRecordsProveOne(e.record, record);
}

// The entry a store of this photo goes to (the same name, capture date and size); created
// when absent. Another photo that shares its name or handle keeps its own entry.
CacheEntry* entryForStore(const PtpObjectInfoStruct& record) {
  if (record.fileName[0] == '\0') return nullptr;
  {
    CacheLock table = cacheTableLock();
    if (CacheEntry* e = cacheEntryForPhoto(record); e && !givenUpFrom(*e, record)) return e;
  }
  return cacheAddRecord(record);
}

bool ownsPath(const CacheEntry& e, Companion c, const std::string& path) {
  CacheLock table = cacheTableLock();
  return e.owned[size_t(c)] && e.paths[size_t(c)] == path;
}

enum class SavedMatch { Same, Other, Missing };

// Whether a saved file holds these very bytes; Missing when it cannot be read (it is
// written again in place).
SavedMatch savedFileMatches(const std::string& path, std::span<const uint8_t> data) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return SavedMatch::Missing;
  if (uint64_t(st.st_size) != data.size()) return SavedMatch::Other;
  std::vector<uint8_t> bytes;
  if (!cacheReadRegularFile(path, data.size(), true, bytes)) return SavedMatch::Missing;
  return bytes.size() == data.size() && std::equal(bytes.begin(), bytes.end(), data.begin()) ? SavedMatch::Same
                                                                                             : SavedMatch::Other;
}

// Where a saved file of the entry goes: `name` in the download folder, unless a file that
// is not proven the entry's own is there; then that name made unique. When the download
// folder is the cache folder, a name the cache would take for one of its own files (a
// record, a thumbnail...) is refused: a record of another object would one day replace
// or remove it.
// A name another entry recorded is kept from other photos while its file is there; once it
// has gone, the name is free again and `claimEnds` says that the other entry's claim on it
// ends. With `adopt`, a file under the name that holds these very bytes (`data`) and that no
// entry claims is this photo, already saved: it is taken as the entry's own, not copied.
std::optional<std::string> savedTarget(const CacheEntry& e, Companion c, const std::string& name,
                                       std::span<const uint8_t> data = {}, bool* adopt = nullptr,
                                       bool* claimEnds = nullptr) {
  if (adopt) *adopt = false;
  if (claimEnds) *claimEnds = false;
  std::string folder, cacheFolder;
  {
    CacheLock table = cacheTableLock();  // the save's look runs without the writers' lock
    folder = cacheDownloadFolderOrCache();
    cacheFolder = cacheState().cacheFolder;
  }
  if (cacheHasCacheSuffix(name) && cacheSameFolder(folder, cacheFolder)) return std::nullopt;
  std::string target = cacheJoin(folder, name);
  struct stat st;
  if (ownsPath(e, c, target)) return target;
  bool reserved, claimed, disputed;
  {
    CacheLock table = cacheTableLock();
    reserved = cacheIsReserved(target);
    disputed = cacheState().disputed.count(target) != 0;
    claimed = !disputed && cacheClaimedByOther(target, e.serial);
  }
  if (!reserved && !disputed) {
    if (::lstat(target.c_str(), &st) != 0) {
      // A claim is let go only where the file is surely gone: its folder is there and says
      // so, not a folder away or one that failed to say.
      if (!claimed) return target;
      struct stat dir;
      if (errno == ENOENT && claimEnds && ::stat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
          ::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
        *claimEnds = true;
        return target;
      }
    } else if (!claimed && adopt && !data.empty() && S_ISREG(st.st_mode) && uint64_t(st.st_size) == data.size() &&
               savedFileMatches(target, data) == SavedMatch::Same) {
      *adopt = true;
      return target;
    }
  }
  std::string unique = cacheUniqueName(folder, name);
  if (unique.empty()) return std::nullopt;
  return cacheJoin(folder, unique);
}

// Ends the claims other entries have on a saved name whose file has gone: they no longer
// read or remove it, and no later file of that name is theirs (writers' lock held).
void endClaims(const std::string& path, uint64_t self) {
  std::vector<uint64_t> ended;
  {
    CacheLock table = cacheTableLock();
    for (CacheEntry& other : cacheState().entries) {
      if (other.serial == self) continue;
      for (Companion c : kAllCompanions) {
        if (!companionInDownloadFolder(c) || !other.owned[size_t(c)] || other.paths[size_t(c)] != path) continue;
        other.owned[size_t(c)] = false;
        other.ownedBytes[size_t(c)] = 0;
        other.paths[size_t(c)].reset();
        other.foreign[size_t(c)] = true;
        other.savedGone = true;
        ended.push_back(other.serial);
      }
    }
  }
  for (uint64_t serial : ended) {
    CacheEntry copy;
    {
      CacheLock table = cacheTableLock();
      const CacheEntry* other = cacheEntryBySerial(serial);
      if (!other) continue;
      copy = *other;
    }
    cacheWriteIdentity(copy);
  }
}

// savedTarget for a save into the save folder, with the writers' lock let go: the folder
// may not answer, and the intake goes on meanwhile. The entry is marked as being written, so no
// other store of it runs; a name another store took meanwhile, or a folder changed, is
// looked for again, and so is a freed name when any saved file was written meanwhile (it
// may be there again). `e` comes back null when the entry went meanwhile (a delete, a load)
// or the cache was let go.
std::optional<std::string> savedTargetUnlocked(CacheLock& writer, CacheEntry*& e, Companion c,
                                               const std::string& name, std::span<const uint8_t> data = {},
                                               bool* adopt = nullptr) {
  CacheState& s = cacheState();
  const uint64_t serial = e->serial;
  for (;;) {
    CacheEntry before;
    std::string folder;
    uint64_t writes;
    {
      CacheLock table = cacheTableLock();
      before = *e;
      folder = cacheDownloadFolderOrCache();
      writes = s.savedWrites;
      s.writingObject.insert(serial);
    }
    writer.unlock();
    bool claimEnds = false;
    std::optional<std::string> target = savedTarget(before, c, name, data, adopt, &claimEnds);
    writer.lock();
    CacheLock table = cacheTableLock();
    s.writingObject.erase(serial);
    s.objectWritten.notify_all();
    e = cacheEntryBySerial(serial);
    if (!s.loaded || !e) {
      e = nullptr;
      return std::nullopt;
    }
    if (folder != cacheDownloadFolderOrCache()) continue;
    if (target && !(e->owned[size_t(c)] && e->paths[size_t(c)] == target)) {
      if (cacheIsReserved(*target)) continue;
      const bool claimed = cacheClaimedByOther(*target, serial);
      if ((claimed && !claimEnds) || ((claimEnds || (adopt && *adopt)) && s.savedWrites != writes)) continue;
      if (claimed) {
        table.unlock();
        endClaims(*target, serial);
        table.lock();
        if (!(e = cacheEntryBySerial(serial))) return std::nullopt;
      }
    }
    return target;
  }
}

// Writes a saved file of the entry, with the writers' lock let go: the save folder may not
// answer, and the intake goes on meanwhile. The name is reserved and the entry marked as
// being written until the write is done, so no other store takes the name or stores that
// entry meanwhile. The identity goes to disk before the saved file it names, so that after
// a crash or a restart no entry takes another object's file for its own. `e` comes back
// null when the entry went meanwhile (a delete, a load).
// The write never replaces a file it did not write: a file that came under the name after
// the look (`taken` then comes back true) makes the store look for a free name again. Only
// the entry's own modified JPEG is written over in place.
bool writeSavedUnlocked(CacheLock& writer, CacheEntry*& e, Companion c, const std::string& target,
                        std::span<const uint8_t> data, bool* taken = nullptr) {
  CacheState& s = cacheState();
  if (taken) *taken = false;
  const bool listed = ownsPath(*e, c, target);
  bool sameLength;
  {
    CacheLock table = cacheTableLock();
    sameLength = e->ownedBytes[size_t(c)] == data.size();
  }
  // The identity names the file, and its length, before the file is there.
  const bool told = listed && sameLength;
  if (!told && !cacheWriteIdentity(*e, std::make_pair(c, target), data.size())) return false;
  const uint64_t serial = e->serial;
  const std::string marker = cacheTempMarker();
  {
    CacheLock table = cacheTableLock();
    s.reserved.insert(target);
    s.writingObject.insert(serial);
  }
  writer.unlock();
  bool existed = false;
  const bool written =
      cacheAtomicWrite(target, data, true, marker, listed && c == Companion::ModJpeg ? nullptr : &existed);
  if (taken) *taken = existed;
  writer.lock();
  CacheLock table = cacheTableLock();
  s.reserved.erase(target);
  s.writingObject.erase(serial);
  s.objectWritten.notify_all();
  e = cacheEntryBySerial(serial);
  if (!written) {
    table.unlock();
    if (!told && e) cacheWriteIdentity(*e);  // back to what is true; a failure leaves a name that names nothing
    return false;
  }
  ++s.savedWrites;
  if (e) {
    e->paths[size_t(c)] = target;
    e->ownedBytes[size_t(c)] = data.size();
    e->owned[size_t(c)] = true;
    if (c == Companion::Object) e->thumbSinceObject = false;
  }
  return true;
}

// The entry takes a file of its name that holds its very bytes as its own, its identity
// saying so first (writers' lock held, table lock not).
bool adoptSaved(CacheEntry& e, Companion c, const std::string& target, uint64_t bytes) {
  if (!cacheWriteIdentity(e, std::make_pair(c, target), bytes)) return false;
  CacheLock table = cacheTableLock();
  e.paths[size_t(c)] = target;
  e.ownedBytes[size_t(c)] = bytes;
  e.owned[size_t(c)] = true;
  e.foreign[size_t(c)] = false;
  if (c == Companion::Object) e.thumbSinceObject = false;
  return true;
}

// A file came under the entry's own recorded name that it did not write (its own had gone):
// that file is not the entry's, and its claim on the name ends (writers' lock held).
void ownNameTaken(CacheEntry& e, Companion c, const std::string& target) {
  {
    CacheLock table = cacheTableLock();
    if (!(e.owned[size_t(c)] && e.paths[size_t(c)] == target)) return;
    e.owned[size_t(c)] = false;
    e.ownedBytes[size_t(c)] = 0;
    e.paths[size_t(c)].reset();
    e.foreign[size_t(c)] = true;
    e.savedGone = true;
  }
  cacheWriteIdentity(e);
}

// What the save folder told a store of these bytes: of each saved file of the photo's name
// (by its entry's serial and path), whether it holds the bytes and, for an undated entry's
// photo, whether it shows the record's capture time. Read with the writers' lock let go
// (lookUnlocked); the store then decides with the lock held, as it did reading in place.
class FolderAnswers {
 public:
  struct Look {
    uint64_t serial;
    std::string path;
    bool proof;  // the capture time's evidence, else the bytes
  };
  FolderAnswers(const PtpObjectInfoStruct& record, std::span<const uint8_t> data) : record_(record), data_(data) {}

  // The looks a store of the record in companion `c` may make (table lock held): the saved
  // files of that kind of the photos it may be, and for an undated one its saved photo.
  // Only a photo's and a raw preview's stores compare bytes there.
  std::vector<Look> looksFor(Companion c) const {
    std::vector<Look> out;
    if (c != Companion::Object && c != Companion::ExtJpeg) return out;
    for (const CacheEntry& e : cacheState().entries) {
      if (!objectInfoSamePhoto(e.record, record_)) continue;
      if (e.owned[size_t(c)] && e.paths[size_t(c)]) out.push_back({e.serial, *e.paths[size_t(c)], false});
      const auto& photo = e.paths[size_t(Companion::Object)];
      if (record_.captureDate != 0 && e.record.captureDate == 0 && e.owned[size_t(Companion::Object)] && photo)
        out.push_back({e.serial, *photo, true});
    }
    std::erase_if(out, [&](const Look& l) { return answers_.count(key(l)) != 0; });
    return out;
  }
  void read(const Look& l) {
    answers_[key(l)] = l.proof ? int(cacheFileProvesPhoto(record_, l.path)) : int(readMatch(l.path));
  }

  // The answers, for the entry of that serial. The tables have not changed since they were
  // read (the writers' lock is held from then on); an answer not read is read in place.
  SavedMatch holds(uint64_t serial, const std::string& path) const {
    auto it = answers_.find(key({serial, path, false}));
    return it != answers_.end() ? SavedMatch(it->second) : readMatch(path);
  }
  bool proves(uint64_t serial, const std::string& path) const {
    auto it = answers_.find(key({serial, path, true}));
    return it != answers_.end() ? it->second != 0 : cacheFileProvesPhoto(record_, path);
  }

 private:
  static std::tuple<uint64_t, std::string, bool> key(const Look& l) { return {l.serial, l.path, l.proof}; }
  SavedMatch readMatch(const std::string& path) const { return savedFileMatches(path, data_); }

  PtpObjectInfoStruct record_;
  std::span<const uint8_t> data_;
  std::map<std::tuple<uint64_t, std::string, bool>, int> answers_;
};

// Waits, with the writers' lock, while a store writes a photo of the record's name outside
// it: that file lands first, as it did when the store held the lock.
void waitForWritesOf(CacheLock& writer, const PtpObjectInfoStruct& record) {
  CacheState& s = cacheState();
  for (;;) {
    {
      CacheLock table = cacheTableLock();
      if (std::none_of(s.entries.begin(), s.entries.end(), [&](const CacheEntry& e) {
            return s.writingObject.count(e.serial) && objectInfoSamePhoto(e.record, record);
          }))
        return;
    }
    s.objectWritten.wait(writer);
  }
}

// Reads what a store in companion `c` may ask the save folder, with the writers' lock let
// go: the folder may not answer, and the intake goes on meanwhile. Where the tables changed
// meanwhile (a record learned a date, an entry went, a photo of the name was saved), the
// looks they now call for are made too. The lock is held again on return; false when the
// cache was let go meanwhile.
bool lookUnlocked(CacheLock& writer, Companion c, FolderAnswers& answers, const PtpObjectInfoStruct& record) {
  for (;;) {
    waitForWritesOf(writer, record);
    if (!cacheState().loaded) return false;
    std::vector<FolderAnswers::Look> looks;
    {
      CacheLock table = cacheTableLock();
      looks = answers.looksFor(c);
    }
    if (looks.empty()) return true;
    writer.unlock();
    for (const FolderAnswers::Look& l : looks) answers.read(l);
    writer.lock();
  }
}

// Whether the photo's entry has its saved file already.
bool savedWhole(const PtpObjectInfoStruct& record) {
  CacheLock table = cacheTableLock();
  const CacheEntry* e = cacheEntryForPhoto(record);
  return e && e->owned[size_t(Companion::Object)] && e->paths[size_t(Companion::Object)];
}

// Removes an entry's thumbnail from the cache folder (writers' lock held).
void dropThumbnail(uint64_t serial) {
  const std::optional<std::string> path = cacheResolve(serial, Companion::Thumb);
  {
    CacheLock table = cacheTableLock();
    CacheEntry* e = cacheEntryBySerial(serial);
    if (!e) return;
    e->paths[size_t(Companion::Thumb)].reset();
  }
  if (path) ::unlink(path->c_str());
}

std::string pathBeside(Companion c, const std::string& stem, const std::string& saveLocal) {
  if (companionInDownloadFolder(c)) return cacheJoin(cacheDownloadFolderOrCache(), saveLocal + companionSuffix(c));
  return cacheJoin(cacheState().cacheFolder, stem + companionSuffix(c));
}

// Whether the entry holds bytes of a photo: a thumbnail, a saved photo or raw's preview, or
// a photo waiting to be saved or held refused (writers' lock held).
bool holdsBytes(const CacheEntry& e) {
  std::string thumb, stem;
  {
    CacheLock table = cacheTableLock();
    for (Companion c : {Companion::Object, Companion::ExtJpeg})
      if (e.owned[size_t(c)] && e.paths[size_t(c)]) return true;
    if (e.savedGone) return true;
    if (cacheState().writingObject.count(e.serial)) return true;
    thumb = e.paths[size_t(Companion::Thumb)].value_or(companionPath(e, Companion::Thumb));
    stem = e.local;
  }
  return fileExists(thumb) || cacheEntrySavePending(stem);
}

// The entry's saved photo, when it has one of its own (writers' lock held).
std::optional<std::string> ownSavedPhoto(const CacheEntry& e) {
  CacheLock table = cacheTableLock();
  if (!e.owned[size_t(Companion::Object)]) return std::nullopt;
  return e.paths[size_t(Companion::Object)];
}

// Whether the entry holds a raw's preview saved beside its photo (table lock held).
bool savedPreviewIn(const CacheEntry& e) {
  return e.owned[size_t(Companion::ExtJpeg)] && e.paths[size_t(Companion::ExtJpeg)].has_value();
}

bool ownsAnySaved(const CacheEntry& e) {
  CacheLock table = cacheTableLock();
  for (Companion c : kAllCompanions)
    if (companionInDownloadFolder(c) && e.owned[size_t(c)]) return true;
  return false;
}

// The other entries of the record's name that its record cannot tell from it (table lock held).
std::vector<CacheEntry*> lookAlikes(const PtpObjectInfoStruct& record, const CacheEntry* self) {
  std::vector<CacheEntry*> out;
  PtpObjectInfoStruct r = record;
  objectInfoClearPhotoMark(r);
  const size_t len = ::strnlen(r.fileName, kObjectNameBytes);
  for (CacheEntry& e : cacheState().entries) {
    if (&e == self || ::strnlen(e.record.fileName, kObjectNameBytes) != len) continue;
    if (std::memcmp(e.record.fileName, r.fileName, len) != 0 || !objectInfoSamePhoto(e.record, r)) continue;
    out.push_back(&e);
  }
  return out;
}

// Whether a thumbnail that came under the record `under` came under all that `now` knows:
// its handle, date and size. One under a record that knew less (a card file's listing by
// name, an undated or unsized record) may be any photo that record fits.
bool knowsAllOf(const PtpObjectInfoStruct& under, const PtpObjectInfoStruct& now) {
  return (!objectInfoHasHandle(now) || under.objectId == now.objectId) &&
         (now.captureDate == 0 || under.captureDate == now.captureDate) &&
         (now.objectCompressedSize == 0 || under.objectCompressedSize == now.objectCompressedSize);
}

// Bytes proved two entries one photo: `gone`, which was kept apart and owns no saved file,
// joins `keep`. The record learns what `gone`'s knows (a date, a size, an orientation);
// cache files that only `gone` has move over; `gone`'s own are removed (writers' lock held).
void joinEntries(CacheEntry* keep, CacheEntry* gone) {
  CacheState& s = cacheState();
  std::vector<std::pair<std::string, std::string>> moves;
  std::vector<std::string> remove;
  std::string retired;  // its mark, if it went out, then names no photo: never a later one
  PtpObjectInfoStruct r{};
  // The joined record's row shows a thumbnail that came under all it knows, or none until
  // one is fetched again.
  bool keepThumbFits = true, goneThumbFits = true;
  std::string keepThumb, goneThumb;
  {
    CacheLock table = cacheTableLock();
    r = gone->record;
    if (r.captureDate == 0) r.captureDate = keep->record.captureDate;
    if (r.objectCompressedSize == 0) r.objectCompressedSize = keep->record.objectCompressedSize;
    // A saved preview came under what the kept record knows, and may be another photo's than
    // the one the bytes proved: the record stays, and the preview is read by it alone.
    if (savedPreviewIn(*keep)) {
      r.objectId = keep->record.objectId;
      r.captureDate = keep->record.captureDate;
      r.objectCompressedSize = keep->record.objectCompressedSize;
    }
    keepThumbFits = knowsAllOf(keep->record, r);
    goneThumbFits = knowsAllOf(gone->record, r);
    if (!keepThumbFits) {
      keepThumb = keep->paths[size_t(Companion::Thumb)].value_or(companionPath(*keep, Companion::Thumb));
      keep->paths[size_t(Companion::Thumb)].reset();
      if (goneThumbFits)
        goneThumb = gone->paths[size_t(Companion::Thumb)].value_or(companionPath(*gone, Companion::Thumb));
    }
  }
  // Before the entry takes the joined record, so that no read under it meets the other one.
  if (!keepThumbFits &&
      (goneThumb.empty() || !fileExists(goneThumb) || ::rename(goneThumb.c_str(), keepThumb.c_str()) != 0))
    ::unlink(keepThumb.c_str());
  {
    CacheLock table = cacheTableLock();
    keep->record = r;
    keep->stamp = s.nextStamp++;
    for (Companion c : kAllCompanions) {
      if (companionInDownloadFolder(c)) continue;
      const std::string from = gone->paths[size_t(c)].value_or(companionPath(*gone, c));
      if (c == Companion::Thumb && (!keepThumbFits || !goneThumbFits)) {
        remove.push_back(from);  // moved over already, or maybe not this photo's
        continue;
      }
      moves.emplace_back(from, keep->paths[size_t(c)].value_or(companionPath(*keep, c)));
    }
    remove.push_back(recordFilePath(*gone));
    remove.push_back(identityPath(*gone));
    if (!gone->loadedFrom.empty()) remove.push_back(gone->loadedFrom);
    retired = retiredStemPath(*gone);
    if (!cacheEraseEntry(gone)) retired.clear();
  }
  if (!retired.empty()) cacheRetireStem(retired);
  for (const auto& [from, to] : moves) {
    if (!fileExists(from)) continue;
    if (fileExists(to) || ::rename(from.c_str(), to.c_str()) != 0) ::unlink(from.c_str());
  }
  cacheUnlinkAll(remove);
  writeRecordFile(*keep);
}

// A look-alike of the record's photo (not `self`) whose file of that kind holds the store's
// bytes: the same photo. Null when none does (writers' lock held).
CacheEntry* alikeHolding(const PtpObjectInfoStruct& record, const CacheEntry* self, const FolderAnswers& answers,
                         Companion which) {
  std::vector<std::pair<uint64_t, std::string>> candidates;
  {
    CacheLock table = cacheTableLock();
    for (CacheEntry* other : lookAlikes(record, self)) {
      if (which == Companion::Object) {
        if (other->owned[size_t(Companion::Object)] && other->paths[size_t(Companion::Object)])
          candidates.emplace_back(other->serial, *other->paths[size_t(Companion::Object)]);
      } else {
        candidates.emplace_back(other->serial, other->paths[size_t(which)].value_or(companionPath(*other, which)));
      }
    }
  }
  for (auto& [serial, path] : candidates) {
    if (answers.holds(serial, path) != SavedMatch::Same) continue;
    CacheLock table = cacheTableLock();
    if (CacheEntry* other = cacheEntryBySerial(serial)) return other;
  }
  return nullptr;
}

// A store's entry that was kept apart from look-alikes, one of which holds these very bytes,
// joins it; returns it, or null when none holds them or the entry has saved files of its own.
// Under a record that knows only the name (`nameOnly`) the entry found is any photo of the
// name: the bytes go to the look-alike holding them, and the entry keeps what it has.
CacheEntry* joinByBytes(CacheEntry* e, const PtpObjectInfoStruct& record, const FolderAnswers& answers,
                        Companion which, bool nameOnly) {
  if (objectInfoPhotoMark(record) || ownsAnySaved(*e)) return nullptr;
  CacheEntry* other = alikeHolding(record, e, answers, which);
  if (other && !nameOnly) joinEntries(other, e);
  return other;
}

// The device's record of one push, as the entry holds it: the same handle (or none on
// either), date and size. A record without a handle is a card file's listing, which may
// name any photo of the name.
bool sameRecord(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
  return a.objectId == b.objectId && a.captureDate == b.captureDate && a.objectCompressedSize == b.objectCompressedSize;
}

// Where a record agrees with a cached photo only where one of them does not know (no
// capture date), and that photo has bytes of its own, the record may be another photo: it
// is kept apart, in an entry of its own, until bytes prove them one. An undated photo
// whose saved file shows the record's capture time is that photo.
// A record that knows only the name (a card file's) is filed by it, unless it brings bytes
// (`bytes`): a thumbnail under it is as likely another photo's as any.
// Bytes under a record that knows less than an entry without bytes (no handle, no date, or
// no size, where the entry knows one) are kept apart too: joined, they would be taken for
// the photo the entry's record describes, which they may not be.
// A record of another handle than the entry's is another object of the device's (a record
// knowing only the name too: no card file's listing), unless the records prove one photo.
// A size only the bytes' length gave (`lengthOnly`) is no record's word to a row that may
// have shown another photo of that length (its mark may be out, and its photo never came or
// went with a restart).
// The intake never reads the save folder (`readSaved` false): there an undated photo stays
// apart from a dated record, and the save of the dated record's photo joins them when its
// bytes are the saved ones.
bool keepApart(const CacheEntry& same, const PtpObjectInfoStruct& record, bool bytes = false, bool lengthOnly = false,
               bool readSaved = true) {
  const bool otherHandle = objectInfoHasHandle(record) && objectInfoHasHandle(same.record) &&
                           record.objectId != same.record.objectId;
  if (objectInfoPhotoMark(record) || (objectInfoIsNameOnly(record) && !bytes && !otherHandle)) return false;
  if (cacheRecordsProveOne(same.record, record)) return false;
  // Another handle is another object of the device's, also for an entry whose photo never
  // came: its row, handed out, must never come to show this one.
  if (!holdsBytes(same)) {
    bool rowMayShowAnother = false;
    if (bytes && lengthOnly && same.record.objectCompressedSize != 0) {
      CacheLock table = cacheTableLock();
      rowMayShowAnother = cacheMarkMayBeOut(same);
    }
    return otherHandle || rowMayShowAnother ||
           (bytes && ((objectInfoHasHandle(same.record) && !objectInfoHasHandle(record)) ||
                      (same.record.captureDate != 0 && record.captureDate == 0) ||
                      (same.record.objectCompressedSize != 0 && record.objectCompressedSize == 0)));
  }
  if (readSaved && same.record.captureDate == 0 && record.captureDate != 0)
    if (auto saved = ownSavedPhoto(same); saved && cacheFileProvesPhoto(record, *saved)) return false;
  return true;
}

// keepApart as a save asks it (a store of bytes), its one look in the save folder answered
// from `answers`. It looks there only where all else says apart: at an undated entry with a
// saved photo of its own (so holding bytes) and a dated record, which that file may prove
// one photo; there only the record's mark says otherwise.
bool keepApartSaving(const CacheEntry& same, const PtpObjectInfoStruct& record, bool lengthOnly,
                     const FolderAnswers& answers) {
  const std::optional<std::string> saved = ownSavedPhoto(same);
  if (!saved || same.record.captureDate != 0 || record.captureDate == 0)
    return keepApart(same, record, true, lengthOnly);
  return !objectInfoPhotoMark(record) && !answers.proves(same.serial, *saved);
}

// Whether a photo waiting to be saved for the entry, or held refused, has other bytes than
// these: the first of them queued for it is what the entry's row reads meanwhile, and these
// bytes are another photo's. The read match weighs the save in hand by when it was queued
// too, so a look-alike queued after a held photo never finds itself first (writers' lock held).
bool pendingOther(const CacheEntry& e, std::span<const uint8_t> data) {
  if (!cacheEntrySavePending(e.local)) return false;
  PtpObjectInfoStruct r;
  {
    CacheLock table = cacheTableLock();
    r = e.record;
  }
  objectInfoSetPhotoMark(r, cacheEntryMark(e));
  std::vector<uint8_t> waiting;
  if (!cachePendingSave(r, waiting)) return false;
  return waiting.size() != data.size() || !std::equal(waiting.begin(), waiting.end(), data.begin());
}

// An entry a store made for its bytes and then could not write them to: its record (another
// photo's, when the bytes were kept apart) must not stay to draw a later photo's thumbnail
// or bytes, nor give Load Session a row with nothing. It goes unless something came to it
// meanwhile; a save held after the refusal makes it again when tried (writers' lock held).
void dropUnwritten(uint64_t serial) {
  CacheEntry* e = nullptr;
  std::vector<std::string> files;
  {
    CacheLock table = cacheTableLock();
    e = cacheEntryBySerial(serial);
    if (!e || cacheState().writingObject.count(serial)) return;
    for (Companion c : kAllCompanions) {
      const bool has = companionInDownloadFolder(c) ? e->owned[size_t(c)]
                                                    : fileExists(e->paths[size_t(c)].value_or(companionPath(*e, c)));
      if (has) return;
    }
    files = {recordFilePath(*e), identityPath(*e)};
  }
  if (cacheEntrySavePending(e->local)) return;
  std::string retired;
  {
    CacheLock table = cacheTableLock();
    retired = retiredStemPath(*e);
    if (!cacheEraseEntry(e)) retired.clear();
  }
  if (!retired.empty()) cacheRetireStem(retired);
  cacheUnlinkAll(files);
}

// `saved`: where a file of the save folder's holds the bytes, once stored there.
bool storeCompanion(const PtpObjectInfoStruct& record, Companion c, std::span<const uint8_t> data,
                    std::optional<std::string>* saved = nullptr) {
  CacheLock writer = cacheWriterLock();
  if (!cacheState().loaded) return false;
  // A store into the save folder reads what it asks there first, with the writers' lock let go.
  FolderAnswers answers(record, data);
  if (companionInDownloadFolder(c) && !lookUnlocked(writer, c, answers, record)) return false;
  CacheEntry* e = entryForStore(record);
  if (!e) return false;
  if (c == Companion::Thumb && !objectInfoPhotoMark(record)) {
    // A device's thumbnail whose bytes differ from the entry's own is another photo's,
    // which the record could not tell apart. The same thumbnail proves nothing: a second
    // body may send one alike for another photo; only a photo's own bytes join two entries.
    std::string own;
    {
      CacheLock table = cacheTableLock();
      own = e->paths[size_t(c)].value_or(companionPath(*e, c));
    }
    const SavedMatch match = savedFileMatches(own, data);
    if (match == SavedMatch::Same) return true;
    // Under a record that says other than the entry's, a look-alike's thumbnail is kept apart too.
    const bool apart =
        match == SavedMatch::Other || (!sameRecord(e->record, record) && keepApart(*e, record, true, false, false));
    if (apart && !(e = cacheAddRecord(record))) return false;
  } else if (c == Companion::ExtJpeg && !objectInfoPhotoMark(record) && !sameRecord(e->record, record) &&
             keepApartSaving(*e, record, false, answers)) {
    // So is a raw's preview: bytes of a photo that the entry's record may not describe.
    if (!(e = cacheAddRecord(record))) return false;
  }
  std::optional<std::string> target;
  {
    CacheLock table = cacheTableLock();
    const auto& known = e->paths[size_t(c)];
    if (!companionInDownloadFolder(c))
      target = known.value_or(companionPath(*e, c));
    else if (e->owned[size_t(c)] && known)
      target = known;
  }
  if (!companionInDownloadFolder(c)) {
    if (!cacheAtomicWrite(*target, data, false)) return false;
    CacheLock table = cacheTableLock();
    e->paths[size_t(c)] = target;
    // One the viewer made from this entry's own file comes with the entry's mark.
    if (c == Companion::Thumb)
      e->thumbSinceObject = !objectInfoPhotoMark(record) && e->owned[size_t(Companion::Object)] &&
                            e->paths[size_t(Companion::Object)].has_value();
    return true;
  }
  if (target && c == Companion::ExtJpeg) {
    // A raw's preview saved before: the same bytes keep it; others are another photo's,
    // never written over it, nor under its name while it is missing.
    if (answers.holds(e->serial, *target) == SavedMatch::Same) {
      if (saved) *saved = target;
      return true;
    }
    {
      if (!(e = cacheAddRecord(record))) return false;
      target.reset();
    }
  }
  for (;;) {
    if (!target) {
      std::string name;
      {
        CacheLock table = cacheTableLock();
        name = cacheCompanionSaveName(*e, c);
      }
      target = savedTargetUnlocked(writer, e, c, name);
      if (!e) {
        // The entry went meanwhile (a delete, a load): the store is decided again.
        if (!cacheState().loaded) return false;
        writer.unlock();
        return storeCompanion(record, c, data, saved);
      }
    }
    bool taken = false;
    if (target && writeSavedUnlocked(writer, e, c, *target, data, &taken)) break;
    if (!taken || !e) return false;
    ownNameTaken(*e, c, *target);
    target.reset();  // a file came under the name meanwhile: another one is looked for
  }
  if (saved) *saved = target;
  return true;
}

}  // namespace

bool cacheKeepsApart(const CacheEntry& e, const PtpObjectInfoStruct& record) {
  return !sameRecord(e.record, record) && keepApart(e, record);
}

CacheEntry* cacheAddRecord(const PtpObjectInfoStruct& record) {
  // Companions already under this name belong to an older object. The cache's own are
  // removed. In the save folder, which is the user's and may not answer, nothing is asked
  // here: a file under the name is another object's until this entry writes its own there
  // (the save asks for the name then, and takes another one when a file holds it), so no
  // read ever takes an older object's file for this one's. That is said on disk before
  // the record that could claim them is.
  // Another photo of the same name keeps its files: this one's cache files take another
  // stem, and its saved files another name (savedTarget).
  PtpObjectInfoStruct r = record;
  objectInfoTerminateStrings(r);
  const std::string saveLocal = localName(objectInfoFileName(r));
  std::string stem;
  {
    CacheLock table = cacheTableLock();
    stem = cacheFreeStem(r);
  }
  if (stem.empty()) return nullptr;
  std::array<bool, kCompanionCount> foreign{};
  for (Companion c : kAllCompanions) {
    if (companionInDownloadFolder(c))
      foreign[size_t(c)] = true;
    else
      ::unlink(pathBeside(c, stem, saveLocal).c_str());
  }
  CacheEntry* e = nullptr;
  {
    CacheLock table = cacheTableLock();
    e = &cacheAppendEntry(record, stem);
    e->foreign = foreign;
  }
  // An older object's identity must not pass to this record (the entry stays in memory).
  if (!cacheWriteIdentity(*e)) return nullptr;
  if (!writeRecordFile(*e)) return nullptr;
  return e;
}

int cacheStoreRecordUnlocked(const PtpObjectInfoStruct& in) {
  CacheState& s = cacheState();
  PtpObjectInfoStruct record = in;
  objectInfoTerminateStrings(record);
  if (record.fileName[0] == '\0' || s.cacheFolder.empty()) return 0;
  const PtpObjectInfoStruct told = record;
  CacheEntry* rewrite = nullptr;
  CacheEntry* alike = nullptr;
  {
    CacheLock table = cacheTableLock();
    alike = cacheEntryForPhoto(record);
  }
  if (alike && (givenUpFrom(*alike, record) || keepApart(*alike, record, false, false, false)))
    return cacheAddRecord(record) ? 1 : 0;
  bool learns = false;  // the entry's record learns a handle, date or size
  {
    CacheLock table = cacheTableLock();
    // The same photo is written over (a capture date of 0 is unknown and keeps the one
    // known). Another photo under that name or handle (a device that restarted, a reset
    // file counter, a second body) keeps its own entry and files, whichever came first.
    if (CacheEntry* same = cacheEntryForPhoto(record)) {
      if (objectInfoPhotoMark(record)) {  // the cache's own mark is never stored
        record.fieldPad1 = same->record.fieldPad1;
        record.fieldPad2 = same->record.fieldPad2;
      }
      // A record handed out and stored back (a turn) says nothing new of which photo the
      // entry holds: its handle, date and size stay what the entry knows, whatever the copy
      // says. Nor does a record teach them to an entry whose saved preview came under what it
      // knows: that preview may be another photo's than the saved photo that proved this
      // record (a row given the device's photo by the rule), and a saved file stays.
      if (objectInfoPhotoMark(in) || savedPreviewIn(*same)) {
        record.objectId = same->record.objectId;
        record.captureDate = same->record.captureDate;
        record.objectCompressedSize = same->record.objectCompressedSize;
      }
      if (record.captureDate == 0) record.captureDate = same->record.captureDate;
      if (record.objectCompressedSize == 0) record.objectCompressedSize = same->record.objectCompressedSize;
      // Nor is a handle lost to a record that has none (a card's listing of the photo).
      if (!objectInfoHasHandle(record)) record.objectId = same->record.objectId;
      learns = !knowsAllOf(same->record, record);
      // A row may show the entry by its mark: a record that would teach it what the entry's
      // own did not say, without proving one photo, may be another's and takes an entry of
      // its own. Merged, the row's record could come to prove a third photo its own.
      if (learns && !objectInfoPhotoMark(in) && cacheMarkMayBeOut(*same) && !cacheRecordsProveOne(same->record, in)) {
        record = told;
      } else {
        // A record the cache handed out, stored back, is no new arrival: the newest photo of
        // a name stays the one the device sent last.
        if (!objectInfoPhotoMark(in)) same->stamp = s.nextStamp++;
        if (!learns) same->record = record;
        rewrite = same;
      }
    }
  }
  if (rewrite && learns) {
    // Its thumbnail came under what it knew before, and goes before the record it may not show.
    dropThumbnail(rewrite->serial);
    CacheLock table = cacheTableLock();
    rewrite->record = record;
  }
  if (rewrite) return writeRecordFile(*rewrite) ? 1 : 0;
  return cacheAddRecord(record) ? 1 : 0;
}

int cacheStoreRecord(const PtpObjectInfoStruct& record) {
  CacheLock writer = cacheWriterLock();
  return cacheStoreRecordUnlocked(record);
}

std::optional<std::string> cacheStoreObject(const PtpObjectInfoStruct& in, std::span<const uint8_t> data,
                                            bool proven) {
  return cacheStoreHeldObject(in, data, {}, proven);
}

std::string cacheEntryForQueuedPhoto(const PtpObjectInfoStruct& in, std::span<const uint8_t> data) {
  CacheLock writer = cacheWriterLock();
  if (!cacheState().loaded || in.fileName[0] == '\0') return {};
  PtpObjectInfoStruct record = in;
  if (record.objectCompressedSize == 0 && data.size() <= UINT32_MAX) record.objectCompressedSize = uint32_t(data.size());
  CacheEntry* e = nullptr;
  {
    CacheLock table = cacheTableLock();
    e = cacheLookupEntry(in);
  }
  // Bytes its store would keep apart from that entry wait in an entry of their own: the
  // entry's row never reads another photo meanwhile.
  if (e && !objectInfoPhotoMark(in) &&
      (givenUpFrom(*e, in) ||
       (!sameRecord(e->record, in) && keepApart(*e, record, true, in.objectCompressedSize == 0, false))))
    e = cacheAddRecord(in);
  if (!e) return {};
  CacheLock table = cacheTableLock();
  return e->local;
}

std::optional<std::string> cacheStoreHeldObject(const PtpObjectInfoStruct& in, std::span<const uint8_t> data,
                                                const std::string& heldFor, bool proven) {
  CacheState& s = cacheState();
  CacheLock writer = cacheWriterLock();
  if (!s.loaded) return std::nullopt;
  // A whole object's length is its size: bytes under a record that does not know it never
  // go to a photo of another size.
  PtpObjectInfoStruct record = in;
  if (record.objectCompressedSize == 0 && data.size() <= UINT32_MAX) record.objectCompressedSize = uint32_t(data.size());
  // New entries take the record as it came: what the cache learned is no device's word.
  uint64_t made = 0;  // the entry this store made, if any
  bool heldHere = false;  // the entry is the one the photo was held for
  auto add = [&]() -> CacheEntry* {
    heldHere = false;
    CacheEntry* added = cacheAddRecord(in);
    if (added) made = added->serial;
    return added;
  };
  // The entry the photo was held for, whose row read it meanwhile: its bytes go there while
  // that entry is still of its record and has no saved photo (a photo held for it before
  // this one was stored there first), unless an older one still waits for it (pendingOther).
  auto entryOf = [&]() -> CacheEntry* {
    if (record.fileName[0] == '\0') return nullptr;
    {
      CacheLock table = cacheTableLock();
      heldHere = false;
      if (!heldFor.empty())
        for (CacheEntry& held : s.entries)
          if (held.local == heldFor && objectInfoFileName(held.record) == objectInfoFileName(in) &&
              objectInfoSamePhoto(held.record, record) &&
              !(held.owned[size_t(Companion::Object)] && held.paths[size_t(Companion::Object)]) &&
              !givenUpFrom(held, in)) {
            heldHere = true;
            return &held;
          }
      if (CacheEntry* found = cacheEntryForPhoto(record, &in, true); found && !givenUpFrom(*found, in)) return found;
    }
    return add();
  };
  auto fail = [&]() -> std::optional<std::string> {
    if (made) dropUnwritten(made);
    return std::nullopt;
  };
  // What the store asks the save folder (is this photo saved already, here or in a
  // look-alike's file) is read first, with the writers' lock let go.
  FolderAnswers answers(record, data);
  if (!lookUnlocked(writer, Companion::Object, answers, record)) return std::nullopt;
  CacheEntry* e = entryOf();
  if (!e) return std::nullopt;
  // The length the bytes give counts: a record that knows only the name still brings a
  // photo of that length, which an entry holding other bytes does not take.
  // The entry the photo was held for is its own: other photos held for it decide below.
  if (PtpObjectInfoStruct known = e->record;
      !heldHere && !sameRecord(known, in) && keepApartSaving(*e, record, in.objectCompressedSize == 0, answers)) {
    // Bytes already saved, by this entry or a look-alike, are that photo: nothing is written.
    if (s.prefix.empty()) {
      CacheEntry* one = nullptr;
      if (auto saved = ownSavedPhoto(*e); saved && answers.holds(e->serial, *saved) == SavedMatch::Same) one = e;
      if (!one) one = alikeHolding(record, e, answers, Companion::Object);
      if (one) {
        CacheLock table = cacheTableLock();
        one->thumbSinceObject = false;
        return one->paths[size_t(Companion::Object)];
      }
    }
    if (!(e = add())) return std::nullopt;
  }
  // This photo's file is still being written by an earlier store: these bytes are the
  // later ones, so they go to disk after that write, never under it.
  while (s.writingObject.count(e->serial)) {
    s.objectWritten.wait(writer);
    if (!s.loaded || !(e = entryOf())) return std::nullopt;
  }
  std::optional<std::string> target;
  std::string name;
  {
    CacheLock table = cacheTableLock();
    const auto& known = e->paths[size_t(Companion::Object)];
    if (s.prefix.empty() && known && e->owned[size_t(Companion::Object)]) target = known;  // its earlier download
  }
  // Another photo's bytes wait for this entry, or were given up from it (looked at after the
  // wait: a Give Up meanwhile has marked the entry by then): these take one of their own.
  if (!target && (pendingOther(*e, data) || givenUpFrom(*e, in)) && !(e = add())) return std::nullopt;
  if (!target && s.prefix.empty()) {
    // Kept apart from a look-alike until now: the same bytes prove it that photo.
    // The entry a photo was held for is that photo's, whatever its record knew: its row showed
    // these bytes, and no other photo is to come to it.
    if (CacheEntry* one = joinByBytes(e, record, answers, Companion::Object, objectInfoIsNameOnly(in) && !heldHere)) {
      CacheLock table = cacheTableLock();
      one->thumbSinceObject = false;
      return one->paths[size_t(Companion::Object)];
    }
  }
  if (target) {
    // Records cannot tell every two photos apart (two bodies with one numbering, fixed-size
    // raws, one capture second, no date at all): the bytes decide, never the record. The
    // same bytes are already saved; others are another photo, which gets an entry and a
    // saved name of its own, and the file there stays as it is.
    // A file gone missing is never written again: nothing left proves which photo it was
    // (two bodies can agree in name, second, size and EXIF time). Its name stays its own.
    const SavedMatch match = answers.holds(e->serial, *target);
    const bool missingThumb = match == SavedMatch::Missing;
    if (match == SavedMatch::Same) {
      CacheLock table = cacheTableLock();
      e->thumbSinceObject = false;
      return target;
    }
    // The row's own photo, fetched again for it (its mark names the entry, and a check of the
    // bytes proved them that photo), after its saved file had gone: it is saved again as the
    // row's, under its own name while that is free (in the folder the save goes to now).
    std::string folderNow;
    {
      CacheLock table = cacheTableLock();
      folderNow = cacheJoin(cacheDownloadFolderOrCache(), "");
    }
    const std::optional<uint32_t> mark = objectInfoPhotoMark(in);
    if (match == SavedMatch::Missing && proven && mark && *mark == cacheEntryMark(*e)) {
      if (!target->starts_with(folderNow) || target->find('/', folderNow.size()) != std::string::npos)
        target.reset();
    } else {
      // A thumbnail the device sent since went to the earlier entry, which could not be
      // told from this photo then: it may be this one's. The earlier entry's is made again
      // from its own file.
      if (e->thumbSinceObject && !missingThumb) dropThumbnail(e->serial);
      // A look-alike's file holding these very bytes is this photo's, already saved.
      if (CacheEntry* one = alikeHolding(record, e, answers, Companion::Object)) {
        CacheLock table = cacheTableLock();
        one->thumbSinceObject = false;
        return one->paths[size_t(Companion::Object)];
      }
      if (!(e = add())) return std::nullopt;
      target.reset();
    }
  }
  for (;;) {
    if (!target) {
      {
        CacheLock table = cacheTableLock();
        name = cacheDownloadName(*e);  // a numbered name advances the counter
      }
      bool adopt = false;
      target = savedTargetUnlocked(writer, e, Companion::Object, name, data, s.prefix.empty() ? &adopt : nullptr);
      if (!e && !s.loaded) return std::nullopt;
      if (!e) {
        // The entry went meanwhile (a delete, a load): the store is decided again.
        writer.unlock();
        return cacheStoreHeldObject(in, data, heldFor, proven);
      }
      // These very bytes are in the save folder under the photo's name already: that file is its own.
      if (target && adopt) return adoptSaved(*e, Companion::Object, *target, data.size()) ? target : fail();
    }
    if (!target) return fail();
    // The file itself, synced to a save folder that may be slow, is written outside the
    // writers' lock: every other store (a thumbnail, a record) goes on meanwhile.
    bool taken = false;
    if (writeSavedUnlocked(writer, e, Companion::Object, *target, data, &taken)) return target;
    if (!taken || !e) return fail();
    ownNameTaken(*e, Companion::Object, *target);
    target.reset();  // a file came under the name meanwhile: another one is looked for
  }
}

int cacheStoreThumb(const PtpObjectInfoStruct& record, std::span<const uint8_t> data) {
  CacheLock writer = cacheWriterLock();
  if (!cacheState().loaded) return 0;
  if (objectInfoOrientationIsSet(record)) {
    bool turned = false;
    {
      CacheLock table = cacheTableLock();
      CacheEntry* e = cacheLookupEntry(record);
      turned = e && e->record.orientation != record.orientation;
    }
    if (turned && !cacheStoreRecordUnlocked(record)) return 0;
  }
  return storeCompanion(record, Companion::Thumb, data) ? 1 : 0;
}

int cacheStoreModifiedJpeg(const PtpObjectInfoStruct& record, std::span<const uint8_t> data) {
  // The rename replaces an existing one in a single step.
  return storeCompanion(record, Companion::ModJpeg, data) ? 1 : 0;
}

std::optional<std::string> cacheStoreExtractedJpeg(const PtpObjectInfoStruct& record, const char* name,
                                                   std::span<const uint8_t> data) {
  // A raw whose save still waits has no saved name yet for its preview to go beside: the
  // preview waits behind it. Queued with no lock of ours held: the worker needs them.
  const bool raw =
      record.objectFormat ? fileFormatIsRaw(record.objectFormat) : fileNameIsRaw(objectInfoFileName(record).c_str());
  if ((!name || !*name) && raw && !data.empty() && cacheIsLoaded() && cachePhotoSavePending(record) &&
      !savedWhole(record)) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(data.begin(), data.end());
    CacheSave save;
    save.record = record;
    save.bytes = *bytes;
    save.keeper = bytes;
    save.preview = true;
    cacheQueueSave(std::move(save));
    return std::nullopt;
  }
  return cacheStoreExtractedJpegNow(record, name, data);
}

std::optional<std::string> cacheStoreExtractedJpegNow(const PtpObjectInfoStruct& record, const char* name,
                                                      std::span<const uint8_t> data) {
  // The store lets the writers' lock go while it waits on the save folder: none is held here.
  std::optional<std::string> saved;
  if (!name || !*name) return storeCompanion(record, Companion::ExtJpeg, data, &saved) ? saved : std::nullopt;
  CacheLock writer = cacheWriterLock();
  if (!cacheState().loaded) return std::nullopt;
  waitForWritesOf(writer, record);
  CacheEntry* e = entryForStore(record);
  if (!e) return std::nullopt;
  for (;;) {
    auto target = savedTargetUnlocked(writer, e, Companion::ExtJpeg, localName(name) + ".ext.jpg");
    if (!e) {
      if (!cacheState().loaded) return std::nullopt;
      writer.unlock();
      return cacheStoreExtractedJpegNow(record, name, data);
    }
    if (!target) return std::nullopt;
    bool taken = false;
    if (writeSavedUnlocked(writer, e, Companion::ExtJpeg, *target, data, &taken)) return target;
    if (!taken || !e) return std::nullopt;
    ownNameTaken(*e, Companion::ExtJpeg, *target);  // a file came under the name meanwhile
  }
}

int cacheStoreEdit(const PtpObjectInfoStruct& record, std::span<const uint8_t> data) {
  return storeCompanion(record, Companion::Edit, data) ? 1 : 0;
}

int cacheStoreSmall(const PtpObjectInfoStruct& record, std::span<const uint8_t> data) {
  return storeCompanion(record, Companion::Small, data) ? 1 : 0;
}

int cacheWriteFile(const std::string& path, std::span<const uint8_t> data) {
  CacheLock writer = cacheWriterLock();  // the temporary name depends on the naming
  return cacheAtomicWrite(path, data, true) ? 1 : 0;
}
