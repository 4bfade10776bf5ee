#pragma once
// A launch's load in two parts: the records the cache keeps, in place at once, and the
// letting go of the others (past cacheRecordLimit, or older than the start-up prune's age),
// which removes their files afterwards, where nobody waits for it. It goes in batches: each
// writes what must last of its records (their retired stems, with the names of their saved
// files), syncs the file system once (the retired stems' folder with the records'), and only
// then removes their files. A store, a delete or a load waits at most for one small step of
// it. Stopped (the quit, a later load, Clear Cache) or killed anywhere, it has touched no
// kept record and freed no stem whose retired file does not last; the next load lets go
// again what is left.
//
// The start-up prune's removals are here too, for the same reasons: each file goes only
// while it still is what the prune saw, with the stores held off for that step.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Asked between steps: true ends the work there (what is left waits for the next launch).
using CacheStop = std::function<bool()>;

struct CacheLetGo {
  // A record file as the load saw it: it is let go only while it is still that file.
  struct Record {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
  };
  std::string cacheFolder;
  std::vector<Record> records;
  uint64_t load = 0;  // the load that let them go: a later one takes the work over
};

// cacheLoad, but what it lets go is left in `letGo` for cacheLetGo, untouched: it keeps the
// cacheRecordLimit most recently accessed records, of those whose file was modified at
// `keepFrom` or later when given (the others are let go as the prune lets them go).
int cacheLoadKeeping(const char* cacheFolder, const char* downloadFolder, std::optional<time_t> keepFrom,
                     CacheLetGo& letGo);

// Lets go what a load left; true when all of it went (what could not go stays for a later
// load), false when stopped or taken over by a later load first.
bool cacheLetGo(const CacheLetGo& letGo, const CacheStop& stop = {});

// Ends a let go that is running at its next step, without waiting for it.
void cacheStopLettingGo();

// The prune's removals in the cache folder; each returns how many files went.
// Record files, as the let go removes them.
size_t cacheRemoveRecordFiles(const std::string& cacheFolder, const std::vector<std::string>& names,
                              const CacheStop& stop = {});
struct CacheFileSeen {
  std::string name;
  ino_t inode = 0;
  timespec modified{};
};
// Other files of the cache's own, each while it is still the very file seen; a retired
// stem's file only while last stamped before `limit` (a loaded session stamps those it names).
size_t cacheRemoveFilesSeen(const std::string& cacheFolder, const std::vector<CacheFileSeen>& files, time_t limit,
                            const CacheStop& stop = {});
// Retired stems' files of the cache folder's retired folder (names in it), as above.
size_t cacheRemoveRetiredStems(const std::string& cacheFolder, const std::vector<std::string>& names, time_t limit,
                               const CacheStop& stop = {});
// Identities whose record file is gone and whose stem no entry holds.
size_t cacheRemoveOrphanIdentities(const std::string& cacheFolder, const std::vector<std::string>& names,
                                   const CacheStop& stop = {});

// Internals shared by the load and the let go.
struct PtpObjectInfoStruct;
struct stat;
// The stem a record file stands for (see CacheEntry::local).
std::string cacheRecordStem(const std::string& recordFile, const std::string& saveLocal);
// Whether an entry of the table holds the stem.
bool cacheStemHeld(const std::string& stem);
// Writers' lock held: a let go of an earlier load stops at its next step; returns the new
// load's number.
uint64_t cacheLetGoTakenOver();
// Reads exactly one whole record of the open folder; `noAccess`: its access time stays as
// it is (a record let go is read without counting as an access: the next load, if this one
// is stopped, orders it as before).
bool cacheReadRecordAt(int dirFd, const char* name, PtpObjectInfoStruct& record, struct stat& st, bool noAccess);
// Retired stems (cache_identity.cpp): removes the stem's file of the open folder when it was
// last stamped before `limit`, never while a session load stamps it.
bool cacheRemoveRetiredStemIfOlder(int dirFd, const std::string& name, time_t limit);

// Tests: the steps of a let go, each called before it is taken (the index of the record in
// its batch, or of the batch for a sync), and the batch's size (0: the default).
enum class CacheLetGoStep { Retire, Sync, Remove };
void cacheSetLetGoHook(std::function<void(CacheLetGoStep, size_t)> hook);
void cacheSetLetGoBatch(size_t records);
