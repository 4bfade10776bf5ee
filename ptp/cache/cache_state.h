#pragma once
// Internals of the object cache shared by its source files.
//
// Two locks, the writers' lock always taken first:
// - the table lock (CacheState::mutex) guards the list, the folders, the naming state and
//   every entry's fields. It is never held over a file operation, so a reader (a path, a
//   record, a walk of the list) never waits for a disk. A load builds its table outside it
//   and swaps table and folders in at once; readers use the one before until then;
// - the writers' lock (CacheState::writeMutex) is held by every store, delete, load, trim
//   and change of folder or naming for its whole span. Writers run one at a time: an entry
//   a writer works on stays in the list while it leaves the table lock for its files, two
//   stores of one name (its file, its download number) never interleave, and no store or
//   delete lands in a table that a load is about to replace.
// Only writers add or remove entries or change a record, the folders or the naming; a
// writer reads those without the table lock and changes them with it. Readers also change
// an entry's known paths (a path found, a file found empty), so those are read and written
// under the table lock by everyone.
#include <array>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ptp/base/object_info.h"

enum class Companion { Object, Thumb, ModJpeg, ExtJpeg, Edit, Small };
constexpr size_t kCompanionCount = 6;
constexpr std::array<Companion, kCompanionCount> kAllCompanions = {
    Companion::Object, Companion::ModJpeg, Companion::Thumb, Companion::ExtJpeg, Companion::Edit, Companion::Small};

struct CacheEntry {
  PtpObjectInfoStruct record{};
  // The stem of the entry's cache-folder files (".obj", ".thumb", ".saved"...): the local
  // name of its fileName, or, when another photo of that name holds it, that name with
  // kOtherPhotoMark and a number (a local name never holds "%o").
  std::string local;
  std::string saveLocal;  // localName(fileName): the stem of its files in the save folder
  // Known paths, by Companion; nullopt until resolved or stored.
  std::array<std::optional<std::string>, kCompanionCount> paths;
  // Download-folder files under this name that were there before the entry was added:
  // they belong to another object, so they are never adopted, overwritten or removed.
  std::array<bool, kCompanionCount> foreign{};
  // Download-folder files proven this entry's own: written by it, or listed in its
  // identity file. Only these are ever overwritten or removed; a path known otherwise (a
  // file found under the entry's name) may be read, never replaced or deleted.
  std::array<bool, kCompanionCount> owned{};
  // The length of each owned file as the entry wrote or took it (0: not known, as an earlier
  // build's identity gives none). A file of another length under that name is no longer the
  // one the entry wrote: its own went, and someone put another there.
  std::array<uint64_t, kCompanionCount> ownedBytes{};
  std::string loadedFrom;  // the ".obj" file the record was loaded from, if any
  uint64_t serial = 0;
  uint64_t stamp = 0;  // when the record was last stored (0: loaded); the newer of two wins a lookup by handle
  // A device's thumbnail was stored after the entry's saved object: when the record cannot
  // tell two photos apart, it may be the next one's.
  bool thumbSinceObject = false;
  // A photo held for the entry (its row read its bytes) was given up: the entry stays that
  // photo's, and a later photo its record cannot tell apart takes an entry of its own.
  bool heldGivenUp = false;
  // A saved file of the entry went, and its name went to another photo: the entry held
  // bytes of its photo, so a look-alike its record cannot tell apart stays apart.
  bool savedGone = false;
};

// Between a name's local name and the number of another photo that has that name.
constexpr std::string_view kOtherPhotoMark = "%o";

struct CacheState {
  std::recursive_mutex mutex;       // the table lock
  std::recursive_mutex writeMutex;  // the writers' lock
  std::string cacheFolder;
  std::string downloadFolder;
  std::list<CacheEntry> entries;
  bool loaded = false;
  // Serial of the iterator's entry; 0 = none (cacheNext gives the first).
  uint64_t iterator = 0;
  uint64_t nextSerial = 1;
  uint64_t nextStamp = 1;
  std::string prefix;
  bool byName = false;
  uint32_t counter = 0;
  // Save-folder paths a store has taken and is writing outside the writers' lock: no other
  // store takes them, and no new entry counts them free.
  std::set<std::string> reserved;
  // Saved names that identities of an earlier build recorded for two photos, and that the
  // load could give to neither: no photo takes or removes them.
  std::set<std::string> disputed;
  // Entries (by serial) whose photo a store is writing outside the writers' lock, and the
  // signal that one such write is done (waited on with the writers' lock).
  std::set<uint64_t> writingObject;
  // Saved files written so far: a name looked at as free is looked at again when one was
  // written meanwhile.
  uint64_t savedWrites = 0;
  // Stems of entries marked heldGivenUp whose identity does not say so yet.
  std::set<std::string> givenUpUnwritten;
  std::condition_variable_any objectWritten;
};

CacheState& cacheState();

using CacheLock = std::unique_lock<std::recursive_mutex>;
inline CacheLock cacheTableLock() { return CacheLock(cacheState().mutex); }
inline CacheLock cacheWriterLock() { return CacheLock(cacheState().writeMutex); }

// Folders and names.
bool companionInDownloadFolder(Companion c);
const char* companionSuffix(Companion c);
const std::string& cacheDownloadFolderOrCache();
std::string cacheJoin(const std::string& folder, const std::string& name);
std::string companionPath(const CacheEntry& e, Companion c);
std::string recordFilePath(const CacheEntry& e);

// Entries (table lock held).
// The entry a reader's record names: with a file name, the photo itself (the same name,
// agreeing capture date and size; the one with the record's handle first, then the newest);
// a record without a handle also finds an entry whose name only differs in case or is a
// prefix of the asked one, as the device's by-name lookups expect. A record with a handle
// and no name finds the newest entry with that handle.
CacheEntry* cacheLookupEntry(const PtpObjectInfoStruct& record);
// Which of the photos of its name the entry is: 1 for the first, n for its "%o<n>" stem.
uint32_t cacheEntryMark(const CacheEntry& e);
// A writer's entry for the photo: the same name, agreeing capture date and size, the one
// with the record's handle first, then one holding the same date and size, then the newest;
// null when the cache has none. `told`: the record as it came, when `record` adds what the
// bytes show (their length); an entry holding that very record comes first. `unsavedFirst`:
// for a photo's bytes, of entries alike so far one without a saved photo comes first (one
// waiting for them).
CacheEntry* cacheEntryForPhoto(const PtpObjectInfoStruct& record, const PtpObjectInfoStruct* told = nullptr,
                               bool unsavedFirst = false);
// Whether the records themselves say that they are one photo: both dated and sized, the same
// date and size (whatever their handles: a restarted device numbers anew). Where either is
// undated they only do not disagree, and two bodies with one numbering look the same.
bool cacheRecordsProveOne(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b);
// The stem for a new entry of the record: its local name, unless another entry or a
// record file holds it; then the first free "<local name>%o<n>" from 2 on.
std::string cacheFreeStem(const PtpObjectInfoStruct& record);
CacheEntry* cacheEntryBySerial(uint64_t serial);
// An entry for the record, in no list yet and without a serial.
CacheEntry cacheMakeEntry(const PtpObjectInfoStruct& record);
// stem: the entry's cache-file stem (cacheFreeStem); its local name when empty.
CacheEntry& cacheAppendEntry(const PtpObjectInfoStruct& record, const std::string& stem = {});
// Whether the entry's mark may be out: handed out in this run, or in an earlier one for an
// entry loaded from the folder.
bool cacheMarkMayBeOut(const CacheEntry& e);
// Removes the entry; returns cacheMarkMayBeOut (then cacheRetireStem it, if it goes for good).
bool cacheEraseEntry(CacheEntry* e);
// A stem whose entry is gone for good and whose mark may stand in "handles.dat" (from any
// run) is kept by a "<stem>.gone" in the cache folder's "Retired" folder, so that no later
// launch's photo takes it. Writers only. Empty, or (see cacheRetireStemKeepingSaved) the
// "owned" lines of an identity whose record went without its photo's delete. One of the
// cache's own files: Clear Cache and a discarded session remove it, the prune once it is
// old. A folder of their own: a heavy user's cache keeps tens of thousands, and the load
// lists the cache folder. Earlier builds left them beside the records, where they are
// still honoured, read and removed as the others.
constexpr std::string_view kRetiredSuffix = ".gone";
constexpr std::string_view kRetiredFolder = "Retired";
std::string cacheRetiredFolder(const std::string& cacheFolder);
std::string cacheRetiredPath(const std::string& cacheFolder, const std::string& stem);
// Where an earlier build kept it: beside the records.
std::string cacheEarlierRetiredPath(const std::string& cacheFolder, const std::string& stem);
std::string retiredStemPath(const CacheEntry& e);
// The same for an entry of a table that is not in place yet, in that table's cache folder.
std::string retiredStemPath(const CacheEntry& e, const std::string& cacheFolder);
// Creates the retired stem's file (and its folder, when missing), stamped now.
void cacheRetireStem(const std::string& path);
// Opens a retired stem's file for writing (flags as open's), its folder made when missing.
int cacheOpenRetired(const std::string& path, int flags);
// Removes the record file `name` of the cache folder as a removal of its entry does: the
// stem a load gives it is retired first. For removals outside the cache's table (the
// start-up prune); true when the file was removed.
bool cacheRemoveRecordFile(const std::string& cacheFolder, const std::string& name);

// The path of an entry's companion, found on disk on first use and then kept. Called
// without the table lock: the file is looked for outside it. Nullopt when the entry has
// gone meanwhile or the file is absent. A save-folder file under the entry's name that it
// has not recorded as its own is taken only when no other entry has, and when it proves
// to be the entry's photo (cacheFileIsPhoto); else it is marked another object's.
std::optional<std::string> cacheResolve(uint64_t serial, Companion c);

// Whether an entry other than `self` (by serial; 0: any) has recorded the save-folder file
// at path as its own: the name is that photo's, even while its file is missing (table lock held).
bool cacheClaimedByOther(const std::string& path, uint64_t self);

// Files.
bool fileExists(const std::string& path);
// A path taken by a save still being written (table lock held).
bool cacheIsReserved(const std::string& path);
// One folder by two names (the same name, a link, "/."), by what stat finds.
bool cacheSameFolder(const std::string& a, const std::string& b);
// durable: the data reaches the disk before the rename (files in the save folder, which
// nothing rebuilds). The cache's own files are rebuilt from the device and skip that wait.
bool cacheAtomicWrite(const std::string& path, std::span<const uint8_t> data, bool durable);
// The same outside the writers' lock, with the temporary's marker taken under it (cacheTempMarker).
// With `existed`, a file already at path is never replaced: the write fails and says so there.
bool cacheAtomicWrite(const std::string& path, std::span<const uint8_t> data, bool durable, std::string_view marker,
                      bool* existed = nullptr);
// The marker of a temporary's name: never the start of the download prefix (writers' lock held).
std::string cacheTempMarker();
bool cacheIsTempName(std::string_view name);
void cacheRemoveStaleTemps(const std::string& folder);
// The same for temporaries' names a listing of the open folder found.
void cacheRemoveStaleTemps(int dirFd, const std::vector<std::string>& names);
// Removes what refused writes of this process left in a folder that can be written again.
void cacheRemoveLeftTemps();
bool cacheHasCacheSuffix(std::string_view name);
// The cache-folder files of an entry (its record, identity and cache companions), to be
// removed outside the table lock.
std::vector<std::string> cacheCacheCompanionPaths(const CacheEntry& e);
// The same for an entry of a table that is not in place yet, in that table's cache folder.
std::vector<std::string> cacheCacheCompanionPaths(const CacheEntry& e, const std::string& cacheFolder);
void cacheUnlinkAll(const std::vector<std::string>& paths);

// Reads a regular file of at most cap bytes whole into out (empty for an empty file).
// False when it cannot be opened, is no regular file (a FIFO never blocks the open) or is
// larger than cap. followLinks false refuses a symbolic link as the last component.
bool cacheReadRegularFile(const std::string& path, uint64_t cap, bool followLinks, std::vector<uint8_t>& out);
// Whether the file at path is the record's photo: the capture time in its head confirms a
// dated record's and the length (of a whole object) does not contradict it; a record of a
// card file (no size, no date) takes it by name; an undated record with a size never does
// (a length alone never proves a photo).
bool cacheFileIsPhoto(const PtpObjectInfoStruct& record, Companion c, const std::string& path);

// Whether an owned saved file's length is not the one the entry wrote (ownedBytes): the
// entry's own went, and someone put another under its name. Such a file is neither read as
// the entry's nor removed with it.
bool cacheOwnedFileReplaced(uint64_t ownedBytes, uint64_t length);

// What a photo's head (its first bytes, up to where its metadata lies) says of the record's
// capture date: Confirms or Contradicts only when both the record and the head tell a time.
PhotoEvidence cacheCaptureEvidence(const PtpObjectInfoStruct& record, std::span<const uint8_t> head);
// Whether bytes (the head of a photo of `length` bytes) prove to be the record's photo: the
// capture time in them confirms the record's and the length does not contradict it. The
// length alone never proves a photo: many share one.
bool cacheBytesProvePhoto(const PtpObjectInfoStruct& record, std::span<const uint8_t> bytes, uint64_t length);
bool cacheFileProvesPhoto(const PtpObjectInfoStruct& record, const std::string& path);

// Identity (writers only): which saved files an entry owns and which files under its name are another
// object's, kept in the cache folder as name + kIdentitySuffix so that it survives a
// restart. Written before the saved file it names.
constexpr std::string_view kIdentitySuffix = ".saved";
// Largest identity file read back.
constexpr size_t kIdentityFileMax = 8192;
std::string identityPath(const CacheEntry& e);
std::string identityPath(const CacheEntry& e, const std::string& cacheFolder);
// The entry's identity as it is, or with `pending` (a companion and its new saved path)
// already owned. Called without the table lock.
bool cacheWriteIdentity(const CacheEntry& e, const std::optional<std::pair<Companion, std::string>>& pending = {},
                        uint64_t pendingBytes = 0);
// Fills the entry's owned paths and foreign marks from its identity file in cacheFolder,
// when it has one; owned names are taken in saveFolder (an entry no reader sees yet).
void cacheReadIdentity(CacheEntry& e, const std::string& cacheFolder, const std::string& saveFolder);
// Writes the identities of the entries marked heldGivenUp since the last call, so that the
// mark outlives the run (takes the writers' lock; a load does it first).
void cacheKeepGivenUp();
// Retires the entry's stem for a removal that is not its photo's delete (past the bound,
// the prune): the saved names its identity owns are kept in the retired stem's file, still
// that photo's. Called before the identity goes; false when the names could not be kept
// (the record and its identity then stay).
bool cacheRetireStemKeepingSaved(const CacheEntry& e, const std::string& cacheFolder);

// Bodies of the writers: called with the writers' lock held and the table lock not held.
int cacheStoreRecordUnlocked(const PtpObjectInfoStruct& record);
CacheEntry* cacheAddRecord(const PtpObjectInfoStruct& record);
// Whether a record that only agrees with the entry where one of them does not know, while
// the entry holds bytes of a photo, is kept apart from it as maybe another photo (writers'
// lock held, table lock not).
bool cacheKeepsApart(const CacheEntry& e, const PtpObjectInfoStruct& record);
void cacheRescanCounter();
std::string cacheUniqueName(const std::string& folder, const std::string& name);

// The stem of the entry a photo queued for saving waits for (its reads answer that entry's):
// the one its record names, or a new one when the photo's store would keep these bytes apart
// from that one; empty when the cache has none. Takes the writers' lock.
std::string cacheEntryForQueuedPhoto(const PtpObjectInfoStruct& record, std::span<const uint8_t> data);
// cacheStoreObject of a photo the save queue held for the entry of stem `heldFor` (its row
// read it meanwhile): the save worker's own call. `proven`: see cacheStoreObject.
std::optional<std::string> cacheStoreHeldObject(const PtpObjectInfoStruct& record, std::span<const uint8_t> data,
                                                const std::string& heldFor, bool proven = false);
// cacheStoreExtractedJpeg without waiting behind its raw's save: the save worker's own call.
std::optional<std::string> cacheStoreExtractedJpegNow(const PtpObjectInfoStruct& record, const char* name,
                                                      std::span<const uint8_t> data);
