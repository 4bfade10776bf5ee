#include "ptp/cache/cache_save_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "ptp/cache/cache.h"
#include "ptp/cache/cache_state.h"

namespace {

struct SaveQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<CacheSave> waiting;
  std::shared_ptr<CacheSave> inHand;
  std::shared_ptr<CacheWriteInHand> inHandWrite;  // its write, to give it up under way
  bool inHandGivenUp = false;  // cacheGiveUpSaveInHand took it: neither saved nor held
  size_t givenUpAsTheyCame = 0;  // photos queued once saving had ended
  size_t bytes = 0;  // of the waiting ones and the one in hand
  bool running = false;
  bool ended = false;  // cacheEndSaves: whatever comes is given up
  bool telling = false;  // the save just done is being told: the saves are not done before it
  std::deque<CacheSave> refused;  // held until tried again or given up, oldest first
  size_t refusedBytes = 0;
  size_t refusedLost = 0;
  size_t bound = kCacheSaveQueueMaxBytes;  // of the queued bytes, and apart of the held ones
  uint64_t queuedSoFar = 0;  // the last CacheSave::queued given
  // Work in the save folder that nobody may wait for (removing what given-up writes left):
  // the folder may not answer. Done on a thread of its own, in order.
  std::deque<std::function<void()>> chores;
  bool choring = false;
};

// Set once exit has begun: the worker then tells nobody, as whoever it would tell is
// being destroyed.
std::atomic<bool> gExiting{false};

SaveQueue& queue() {
  // Never destroyed: a save may still be finishing while the process exits.
  static SaveQueue* q = [] {
    std::atexit([] { gExiting = true; });
    return new SaveQueue;
  }();
  return *q;
}

// Gives up the oldest held refused photos while the held ones alone pass the bound (one
// larger than it is still held alone; lock held). Queued bytes do not count: they drain by
// themselves. Returns the ones given up, to be let go outside the lock.
std::deque<CacheSave> makeRoom(SaveQueue& q) {
  std::deque<CacheSave> lost;
  while (q.refused.size() > 1 && q.refusedBytes > q.bound) {
    q.refusedBytes -= q.refused.front().bytes.size();
    lost.push_back(std::move(q.refused.front()));
    q.refused.pop_front();
    ++q.refusedLost;
  }
  return lost;
}

// Photos given up whose rows may have read their bytes: their entries stay those photos'
// (cache table lock and the queue's lock held, in that order, so that no store finds the
// entry between the photo leaving the queue and the entry learning it).
// The mark is kept on disk too, off the caller's thread (a Give Up never waits on a file).
void queueChore(SaveQueue& q, std::function<void()> chore);
void markGivenUp(SaveQueue& q, const std::deque<CacheSave>& given) {
  bool marked = false;
  for (const CacheSave& s : given) {
    if (s.preview || s.entry.empty()) continue;
    for (CacheEntry& e : cacheState().entries)
      if (e.local == s.entry) {
        e.heldGivenUp = true;
        cacheState().givenUpUnwritten.insert(e.local);
        marked = true;
        break;
      }
  }
  if (marked) queueChore(q, [] { cacheKeepGivenUp(); });
}

// The cache entry a record names now, as a pending save's reads see it.
struct EntryNow {
  std::string stem;  // empty: none
  bool savedOwn = false;  // it has a saved file of its own (the object, or with `preview` its JPEG)
  // A store is writing its photo: the save in hand, when its bytes proved another photo
  // than the entry it was queued for and took a new one.
  bool beingWritten = false;
  // A photo held for it was given up, and it has no saved photo since: of the saves queued
  // for it, only those under its own mark are its photo.
  bool givenUp = false;
};
EntryNow entryNow(const PtpObjectInfoStruct& record, bool preview);
void enqueue(SaveQueue& q, CacheSave save);

// Queues every held refused photo again, in their order (lock held). Returns how many.
size_t retryHeld(SaveQueue& q) {
  const size_t n = q.refused.size();
  std::deque<CacheSave> again;
  again.swap(q.refused);
  q.refusedBytes = 0;
  for (CacheSave& s : again) enqueue(q, std::move(s));
  return n;
}


const CacheSave* pendingSave(SaveQueue& q, const PtpObjectInfoStruct& record, bool preview, const EntryNow& entry);

// Whether a preview's raw is still waiting or held refused: a save of the raw's entry.
bool rawStillWaits(SaveQueue& q, const CacheSave& preview) {
  std::lock_guard lock(q.mutex);
  return pendingSave(q, preview.record, false, EntryNow{preview.entry}) != nullptr;
}

void doChores() {
  SaveQueue& q = queue();
  for (;;) {
    std::function<void()> chore;
    {
      std::lock_guard lock(q.mutex);
      if (q.chores.empty()) {
        q.choring = false;
        q.changed.notify_all();
        return;
      }
      chore = std::move(q.chores.front());
      q.chores.pop_front();
    }
    chore();
    chore = nullptr;  // what it holds (a temporary's descriptors) goes here too
  }
}

// Queues a chore (lock held) and starts its thread when none runs; never joined, as the
// drain: cacheWaitForSaves waits for it.
void queueChore(SaveQueue& q, std::function<void()> chore) {
  q.chores.push_back(std::move(chore));
  if (q.choring) return;
  q.choring = true;
  std::thread(doChores).detach();
}

// What refused writes left in the save folder goes, off the caller's thread (lock held).
void removeLeftTemps(SaveQueue& q) { queueChore(q, [] { cacheRemoveLeftTemps(); }); }

void drain() {
  SaveQueue& q = queue();
  for (;;) {
    std::shared_ptr<CacheSave> save;
    std::shared_ptr<CacheWriteInHand> write;
    {
      std::lock_guard lock(q.mutex);
      if (q.waiting.empty()) {
        q.running = false;
        q.inHand.reset();
        q.changed.notify_all();
        return;
      }
      save = std::make_shared<CacheSave>(std::move(q.waiting.front()));
      q.waiting.pop_front();
      q.inHand = save;
      q.inHandWrite = write = save->preview ? nullptr : cacheWriteInHand(save->bytes);
      q.inHandGivenUp = false;
    }
    bool saved = false;
    if (!save->preview) {
      cacheSetWriteInHand(write);
      saved = cacheStoreHeldObject(save->record, save->bytes, save->entry, save->proven).has_value();
      cacheSetWriteInHand(nullptr);
    } else if (!rawStillWaits(q, *save))  // else it has no saved name to be beside: let go
      saved = cacheStoreExtractedJpegNow(save->record, nullptr, save->bytes).has_value();
    // Told only once the held list says what happened: a look at it from the notice finds
    // the refused photo held, the retried ones queued, the ones given up gone.
    const auto done = save->done;
    const auto refused = save->refused;
    const auto heldChanged = save->heldChanged;
    const PtpObjectInfoStruct record = save->record;
    bool held = false;
    std::deque<CacheSave> lost;
    size_t retried = 0;
    {
      CacheLock table = cacheTableLock();
      std::lock_guard lock(q.mutex);
      // One given up while it was written is neither saved nor held: the quit counted it.
      held = !saved && !save->preview && !q.inHandGivenUp;
      q.bytes -= save->bytes.size();
      if (held) {
        // Its bytes stay, to be tried again once the folder can be written.
        q.refusedBytes += save->bytes.size();
        q.refused.push_back(std::move(*save));
        lost = makeRoom(q);
        markGivenUp(q, lost);
      } else if (saved && !q.ended && !q.refused.empty()) {
        // The folder writes again: the held photos are tried again, as Try Again does.
        retried = retryHeld(q);
      }
      q.inHand.reset();
      q.inHandWrite.reset();
      q.telling = true;
    }
    if (!gExiting) {
      if (done) done(saved, record);
      if (held && refused) refused();
      if ((!lost.empty() || retried > 0) && heldChanged) heldChanged();
    }
    lost.clear();
    std::lock_guard lock(q.mutex);
    q.telling = false;
    q.changed.notify_all();
  }
}

size_t photosIn(const std::deque<CacheSave>& saves) {
  return size_t(std::count_if(saves.begin(), saves.end(), [](const CacheSave& s) { return !s.preview; }));
}

void giveUp(std::deque<CacheSave>& given) {
  for (CacheSave& s : given)
    if (s.done) s.done(false, s.record);
}

// Queues saves (lock held) and starts the worker when none runs.
void enqueue(SaveQueue& q, CacheSave save) {
  if (save.queued == 0) save.queued = ++q.queuedSoFar;
  q.bytes += save.bytes.size();
  q.waiting.push_back(std::move(save));
  q.changed.notify_all();
  if (q.running) return;
  q.running = true;
  // One drain at a time, ending when the queue is empty; never joined, so none is left
  // unjoined when it ends (a quit waits for the saves through cacheWaitForSaves instead).
  std::thread(drain).detach();
}

}  // namespace

void cacheQueueSave(CacheSave save, bool waitForRoom) {
  // Taken before the wait for room, with no lock of the queue's held: a store takes the
  // writers' lock that this needs.
  if (save.entry.empty())
    save.entry = save.preview ? entryNow(save.record, true).stem : cacheEntryForQueuedPhoto(save.record, save.bytes);
  SaveQueue& q = queue();
  const std::function<void()> handedOn = std::move(save.handedOn);
  {
    std::unique_lock lock(q.mutex);
    if (!q.ended && waitForRoom) {
      // Waits for room, woken by every save done; one larger than the bound goes alone.
      // Held refused photos take none of it.
      q.changed.wait(lock, [&] { return q.ended || q.bytes == 0 || q.bytes + save.bytes.size() <= q.bound; });
    }
    if (!q.ended) {
      enqueue(q, std::move(save));
      save = CacheSave{};
    } else if (!save.preview) {
      ++q.givenUpAsTheyCame;
    }
    if (handedOn) handedOn();
  }
  if (save.done) save.done(false, save.record);  // the saves have ended
}

size_t cacheSavesPending() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return photosIn(q.waiting) + (q.inHand && !q.inHand->preview ? 1 : 0);
}

size_t cacheSavesWaiting() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return photosIn(q.waiting);
}

bool cacheWaitForSaves(std::chrono::milliseconds bound) {
  SaveQueue& q = queue();
  std::unique_lock lock(q.mutex);
  return q.changed.wait_for(lock, bound, [&] { return q.waiting.empty() && !q.inHand && !q.telling && !q.choring; });
}

size_t cacheAbandonSaves() {
  SaveQueue& q = queue();
  std::deque<CacheSave> given;
  {
    std::lock_guard lock(q.mutex);
    given.swap(q.waiting);
    for (const CacheSave& s : given) q.bytes -= s.bytes.size();
    q.changed.notify_all();
  }
  giveUp(given);
  return photosIn(given);
}

size_t cacheEndSaves() {
  {
    SaveQueue& q = queue();
    std::lock_guard lock(q.mutex);
    q.ended = true;
    q.changed.notify_all();
    removeLeftTemps(q);
  }
  return cacheAbandonSaves();
}

std::vector<std::string> cacheRefusedSaves() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  std::vector<std::string> names;
  for (const CacheSave& s : q.refused) names.push_back(objectInfoFileName(s.record));
  return names;
}

size_t cacheRetryRefusedSaves() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  removeLeftTemps(q);
  if (q.ended) return 0;
  return retryHeld(q);
}

size_t cacheGiveUpRefusedSaves() {
  SaveQueue& q = queue();
  std::deque<CacheSave> given;
  {
    CacheLock table = cacheTableLock();
    std::lock_guard lock(q.mutex);
    given.swap(q.refused);
    q.refusedBytes = 0;
    markGivenUp(q, given);
    removeLeftTemps(q);
  }
  return given.size();
}

size_t cacheRefusedSavesLost() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.refusedLost;
}

void cacheSetSaveQueueBound(size_t bytes) {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  q.bound = bytes == 0 ? kCacheSaveQueueMaxBytes : bytes;
  q.changed.notify_all();
}

namespace {

EntryNow entryNow(const PtpObjectInfoStruct& record, bool preview) {
  CacheLock table = cacheTableLock();
  const CacheEntry* e = cacheLookupEntry(record);
  if (!e) return {};
  const Companion c = preview ? Companion::ExtJpeg : Companion::Object;
  const bool savedPhoto = e->owned[size_t(Companion::Object)] && e->paths[size_t(Companion::Object)].has_value();
  return {e->local, e->owned[size_t(c)] && e->paths[size_t(c)].has_value(),
          cacheState().writingObject.count(e->serial) != 0, e->heldGivenUp && !savedPhoto};
}

// The pending save of the photo, or of its preview, queued for the entry of that stem
// (lock held) that a read by the record answers with. An unmarked record names the newest
// photo of its record: the newest save, one queued under the record's own second before
// one that only does not disagree. A record the cache marked names its entry only: a save
// queued for no entry never answers it, and of those queued for it the first queued
// answers, the photo its row showed first (a later one of other bytes is stored in an entry
// of its own), also when a retry put it behind a later one, even behind the one in hand.
const CacheSave* pendingSave(SaveQueue& q, const PtpObjectInfoStruct& record, bool preview, const EntryNow& entry) {
  const bool marked = objectInfoPhotoMark(record).has_value();
  PtpObjectInfoStruct unmarked = record;
  objectInfoClearPhotoMark(unmarked);
  auto matches = [&](const CacheSave& s, bool inHand) {
    if (s.preview != preview || (marked && entry.stem.empty())) return false;
    if (s.entry != entry.stem && !(inHand && entry.beingWritten)) return false;
    // Queued for the entry under the record alone, before its held photo was given up: a
    // photo its record could not tell from that one, never shown by its row.
    if (marked && entry.givenUp && !objectInfoPhotoMark(s.record)) return false;
    // Queued under a record that knew no size, its bytes' length says which photo it is.
    if (!s.preview && s.record.objectCompressedSize == 0 && unmarked.objectCompressedSize != 0 &&
        s.bytes.size() != unmarked.objectCompressedSize)
      return false;
    // Queued undated, it is a dated record's photo only when its bytes show that second:
    // its store would keep it apart from the entry of another (a name-only record's photo
    // waits with the newest of its name).
    if (!s.preview && s.record.captureDate == 0 && unmarked.captureDate != 0 &&
        cacheCaptureEvidence(unmarked, s.bytes) != PhotoEvidence::Confirms)
      return false;
    return objectInfoSamePhoto(s.record, unmarked);
  };
  auto ownSecond = [&](const CacheSave& s) {
    return unmarked.captureDate != 0 && s.record.captureDate == unmarked.captureDate;
  };
  const CacheSave* found = nullptr;
  auto consider = [&](const CacheSave& s, bool inHand) {
    if (!matches(s, inHand)) return;
    if (!found || (marked ? s.queued < found->queued : ownSecond(s) || !ownSecond(*found))) found = &s;
  };
  for (const CacheSave& s : q.refused) consider(s, false);
  if (marked && q.inHand) consider(*q.inHand, true);
  for (const CacheSave& s : q.waiting) consider(s, false);
  if (!marked && !found && q.inHand) consider(*q.inHand, true);
  return found;
}

}  // namespace

bool cachePendingSave(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out, bool preview) {
  // A marked record names an entry, and one with a saved file of its own reads that file:
  // bytes still waiting under its record are the same photo again or, told by their bytes
  // when they are stored, another. An unmarked one names the newest photo of its record,
  // which is the one still waiting.
  const EntryNow entry = entryNow(record, preview);
  const bool marked = objectInfoPhotoMark(record).has_value();
  if (entry.savedOwn && marked) return false;
  bool underRecordAlone = false;
  {
    SaveQueue& q = queue();
    std::lock_guard lock(q.mutex);
    const CacheSave* found = pendingSave(q, record, preview, entry);
    if (!found) return false;
    out.assign(found->bytes.begin(), found->bytes.end());
    underRecordAlone = !objectInfoPhotoMark(found->record);
  }
  // Given up while it was looked for: the entry's photo is gone, and these bytes are not it.
  if (marked && underRecordAlone && !entry.givenUp && entryNow(record, preview).givenUp) out.clear();
  return !out.empty();
}

bool cacheEntrySavePending(const std::string& stem) {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  auto forIt = [&](const CacheSave& s) { return !s.preview && s.entry == stem; };
  return std::any_of(q.refused.begin(), q.refused.end(), forIt) || std::any_of(q.waiting.begin(), q.waiting.end(), forIt);
}

bool cachePhotoSavePending(const PtpObjectInfoStruct& record) {
  const EntryNow entry = entryNow(record, false);
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return pendingSave(q, record, false, entry) != nullptr;
}

// ---- The quit's accounting

size_t cacheRefusedSavesHeld() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.refused.size();
}

size_t cacheEndSavesGivingUpHeld() {
  SaveQueue& q = queue();
  std::deque<CacheSave> given, held;
  {
    CacheLock table = cacheTableLock();
    std::lock_guard lock(q.mutex);
    q.ended = true;
    given.swap(q.waiting);
    for (const CacheSave& s : given) q.bytes -= s.bytes.size();
    held.swap(q.refused);
    q.refusedBytes = 0;
    markGivenUp(q, given);
    markGivenUp(q, held);
    q.changed.notify_all();
    removeLeftTemps(q);  // a refused write's temporary goes with the photos given up
  }
  giveUp(given);
  return photosIn(given) + held.size();
}

std::string cacheSaveInHand() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.inHand && !q.inHand->preview ? objectInfoFileName(q.inHand->record) : std::string();
}

bool cacheGiveUpSaveInHand() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  if (!q.inHand || q.inHand->preview || !q.inHandWrite || q.inHandGivenUp) return false;
  // Marked given up under the queue's lock, so its writer, done, never holds it; its
  // temporary goes on the chores' thread.
  std::function<void()> removeTemp;
  if (!cacheGiveUpWriteInHand(*q.inHandWrite, removeTemp)) return false;
  q.inHandGivenUp = true;
  if (removeTemp) queueChore(q, std::move(removeTemp));
  return true;
}

bool cacheSaveInHandCanBeGivenUp() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.inHand && !q.inHand->preview && q.inHandWrite && !q.inHandGivenUp && cacheWriteInHandOpen(*q.inHandWrite);
}

void cacheSaveFolderChore(std::function<void()> chore) {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  queueChore(q, std::move(chore));
}

size_t cacheWithSaveCounts(const std::function<size_t(const CacheSaveCounts&)>& with) {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  const size_t waiting = photosIn(q.waiting);
  return with({waiting + (q.inHand && !q.inHand->preview ? 1 : 0), waiting, q.refused.size(), q.givenUpAsTheyCame});
}
