#pragma once
// Saves of whole objects (and of a raw's preview had while the raw waits here) into the
// save folder, on a serial worker of their own, in the order they were queued (save names,
// the prefix counter and "_2", are given in that order). A
// slow save folder then delays only the saving: the share session posts a whole image as
// soon as its record is stored and its bytes are in memory, and goes on with the next
// message. Until its save is done, a photo's bytes are read from memory (cacheReadObject),
// so a click neither fetches it again nor saves it twice.
//
// A save the folder refuses keeps its bytes: the photo is held until it is tried again
// (queued anew, named as any save is) or given up. A save that succeeds while photos are
// held shows the folder writes again: the held ones are tried again, in their order. Held
// photos never make a new save wait, and queued ones (which drain by themselves) never
// push a held one out: only when the held photos alone pass kCacheSaveQueueMaxBytes are the
// oldest given up, counted as lost and told.
//
// Bounded: past kCacheSaveQueueMaxBytes waiting, the one who queues waits for room (the
// share session's decoder then falls behind and its own queue's bound applies). A click's
// photo does not: it is in memory already and its user waits to see it, so its save joins
// at once and the saves queued after it wait for the room it took. A crash loses the
// photos still waiting here; their records and thumbnails are in the cache.
//
// The worker may still be writing when the process exits: what it touches lives on, and
// once exit has begun it tells nobody (the callers' state is being destroyed).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ptp/base/object_info.h"

// Bytes of whole objects waiting to be saved at most (one larger object still goes alone).
constexpr size_t kCacheSaveQueueMaxBytes = size_t(256) << 20;

struct CacheSave {
  PtpObjectInfoStruct record{};
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> keeper;  // keeps the bytes alive until the save is done
  // Once it is done (on the save worker) or given up (on the thread that gives it up):
  // whether the photo is in the save folder. A refused save is held (not given up) when
  // this runs with saved false on the save worker.
  std::function<void(bool saved, const PtpObjectInfoStruct& record)> done;
  // The save folder refused it and its bytes are held (save worker, after `done`, once the
  // photo is in the held list).
  std::function<void()> refused;
  // The held photos changed because of this save, unasked: it succeeded and they are tried
  // again, or it was held and older ones were given up for room (save worker, last).
  std::function<void()> heldChanged;
  // A raw's preview, fetched while the raw's own save waits here: stored after it, beside
  // the name the raw is saved under. Not a photo: never counted, never held when refused,
  // and let go when its raw is still held at its turn (it can be had again from its raw).
  bool preview = false;
  // The photo was proved the marked row's own (cacheStoreObject's `proven`).
  bool proven = false;
  // The stem of the cache entry the record named when the save was queued (filled in
  // then): the save answers reads of that entry only, as long as the entry has no saved
  // file of its own. Empty: the cache had none.
  std::string entry;
  // When it was first queued (filled in then, kept while it is held and tried again): of the
  // photos queued for one entry, the first keeps it, wherever a retry put it in the queue.
  uint64_t queued = 0;
  // Run with the queue's lock held the moment the photo joins the queue, or is given up as
  // it comes once saving has ended: whoever hands it on stops counting it there, so that a
  // count taken with cacheWithSaveCounts sees it once, never twice nor not at all. It may
  // take a lock of its own, never one held while waiting for the queue.
  std::function<void()> handedOn;
};

// Queues a save; waits while the queue is full, unless `waitForRoom` is false (a click's
// photo). After cacheEndSaves, the save is given up at once.
void cacheQueueSave(CacheSave save, bool waitForRoom = true);
// Photos queued or being saved (not the held refused ones, nor previews).
size_t cacheSavesPending();
// Photos queued and not yet begun (previews not counted).
size_t cacheSavesWaiting();
// True once nothing (a preview neither) is queued or being saved, and the temporaries given
// up are removed; false when `bound` passed first.
bool cacheWaitForSaves(std::chrono::milliseconds bound);
// Gives up the saves not begun (their `done` runs with saved false); the one in hand
// finishes. Returns how many photos were given up.
size_t cacheAbandonSaves();
// The end of saving: cacheAbandonSaves, and every save queued from now on is given up as
// it comes. Returns how many were given up now.
size_t cacheEndSaves();

// The photos the save folder refused that are still held, oldest first: their names.
std::vector<std::string> cacheRefusedSaves();
// Queues every held refused photo again, in their order. Returns how many.
size_t cacheRetryRefusedSaves();
// Gives up the held refused photos. Returns how many.
size_t cacheGiveUpRefusedSaves();
// Refused photos given up so far because the held ones needed more room than the bound.
size_t cacheRefusedSavesLost();
// For tests: the bound in bytes of the queued photos and, apart, of the held ones (0 puts
// kCacheSaveQueueMaxBytes back).
void cacheSetSaveQueueBound(size_t bytes);

// Whether a photo queued for the entry of that stem, or held refused, waits here (not the
// one in hand: its store is the one asking).
bool cacheEntrySavePending(const std::string& stem);

// The bytes of a photo whose save is pending or that is held refused (the newest such);
// with `preview`, of that photo's preview waiting to be stored beside it.
bool cachePendingSave(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out, bool preview = false);
// Whether the photo's own save is queued, in hand or held refused.
bool cachePhotoSavePending(const PtpObjectInfoStruct& record);

// ---- The quit's accounting

// Held refused photos: how many.
size_t cacheRefusedSavesHeld();
// The quit's answer, in one step: saving ends (a save queued from now on is given up as it
// comes), and the saves not begun and the held refused photos are given up together, so
// that nothing moves between them while they are counted. The photo being written
// finishes; one the folder refuses after this is held (cacheRefusedSaves) and never tried
// again. Returns how many photos were given up.
size_t cacheEndSavesGivingUpHeld();
// The name of the photo being written now; empty when none is (a preview is not a photo).
std::string cacheSaveInHand();
// Gives up the photo being written unless its rename into the save folder has begun: it
// then never lands, is not held, and its `done` runs with saved false. Never waits on the
// save folder: its temporary is removed by the queue's own thread (cacheWaitForSaves waits
// for that too). True when it was given up.
bool cacheGiveUpSaveInHand();
// Whether cacheGiveUpSaveInHand() would give the photo being written up now: one is being
// written, and its rename into the save folder has not begun.
bool cacheSaveInHandCanBeGivenUp();
// The queue's counts in one step (cacheSavesPending, cacheSavesWaiting, cacheRefusedSavesHeld,
// and the photos given up as they were queued once saving had ended, previews not counted),
// with its lock held while `with` runs: what it reads of photos still on their way to the
// queue (see CacheSave::handedOn) agrees with them.
struct CacheSaveCounts {
  size_t pending = 0, waiting = 0, held = 0, givenUpAsTheyCame = 0;
};
size_t cacheWithSaveCounts(const std::function<size_t(const CacheSaveCounts&)>& with);
// Work in the save folder that nobody may wait for (it may not answer), run in order on a
// thread of its own; cacheWaitForSaves waits for it too.
void cacheSaveFolderChore(std::function<void()> chore);

// ---- The photo in hand, as the cache's writer sees it

// The save worker's write of one photo, set on its thread around the store: the cache's
// atomic write of exactly these bytes looks at it when its temporary is made and just
// before its rename, and refuses to go on once it is given up.
struct CacheWriteInHand;
std::shared_ptr<CacheWriteInHand> cacheWriteInHand(std::span<const uint8_t> bytes);
// The write in hand of this thread (null: none).
void cacheSetWriteInHand(std::shared_ptr<CacheWriteInHand> write);
// Gives it up unless its rename has begun or is done, without a call into its folder. A
// temporary it made is then left in `removeTemp`: a task that removes it (when its name in
// its folder is still that very file), to be run where a folder that does not answer
// blocks nobody. True when it was given up.
bool cacheGiveUpWriteInHand(CacheWriteInHand& write, std::function<void()>& removeTemp);
// Whether it could still be given up: its rename has not begun, nor was it given up.
bool cacheWriteInHandOpen(CacheWriteInHand& write);
