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
  size_t bytes = 0;  // of the waiting ones and the one in hand
  bool running = false;
  bool ended = false;  // cacheEndSaves: whatever comes is given up
  std::deque<CacheSave> refused;  // held until tried again or given up, oldest first
  size_t refusedBytes = 0;
  size_t refusedLost = 0;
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

// Gives up the oldest held refused photos until `more` bytes fit beside them (lock held).
// Returns them, to be let go outside the lock.
std::deque<CacheSave> makeRoom(SaveQueue& q, size_t more) {
  std::deque<CacheSave> lost;
  while (!q.refused.empty() && q.refusedBytes + q.bytes + more > kCacheSaveQueueMaxBytes) {
    q.refusedBytes -= q.refused.front().bytes.size();
    lost.push_back(std::move(q.refused.front()));
    q.refused.pop_front();
    ++q.refusedLost;
  }
  return lost;
}

const CacheSave* pendingSave(SaveQueue& q, const PtpObjectInfoStruct& record, bool preview);

// Whether a preview's raw is still waiting or held refused.
bool rawStillWaits(SaveQueue& q, const PtpObjectInfoStruct& record) {
  std::lock_guard lock(q.mutex);
  return pendingSave(q, record, false) != nullptr;
}

void drain() {
  SaveQueue& q = queue();
  for (;;) {
    std::shared_ptr<CacheSave> save;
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
    }
    bool saved = false;
    if (!save->preview)
      saved = cacheStoreObject(save->record, save->bytes).has_value();
    else if (!rawStillWaits(q, save->record))  // else it has no saved name to be beside: let go
      saved = cacheStoreExtractedJpegNow(save->record, nullptr, save->bytes).has_value();
    if (!gExiting) {
      if (save->done) save->done(saved, save->record);
      if (!saved && save->refused) save->refused();
    }
    std::lock_guard lock(q.mutex);
    q.bytes -= save->bytes.size();
    if (!saved && !save->preview) {
      // Its bytes stay, to be tried again once the folder can be written.
      q.refusedBytes += save->bytes.size();
      q.refused.push_back(std::move(*save));
    }
    q.inHand.reset();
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

void cacheQueueSave(CacheSave save) {
  SaveQueue& q = queue();
  std::deque<CacheSave> lost;
  {
    std::unique_lock lock(q.mutex);
    if (!q.ended) {
      // Held refused photos make room first; then waits for room, woken by every save
      // done; one larger than the bound goes alone.
      lost = makeRoom(q, save.bytes.size());
      q.changed.wait(lock, [&] { return q.ended || q.bytes == 0 || q.bytes + save.bytes.size() <= kCacheSaveQueueMaxBytes; });
    }
    if (!q.ended) {
      enqueue(q, std::move(save));
      save = CacheSave{};
    }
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
  return q.changed.wait_for(lock, bound, [&] { return q.waiting.empty() && !q.inHand; });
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
  if (q.ended) return 0;
  const size_t n = q.refused.size();
  std::deque<CacheSave> again;
  again.swap(q.refused);
  q.refusedBytes = 0;
  for (CacheSave& s : again) enqueue(q, std::move(s));
  return n;
}

size_t cacheGiveUpRefusedSaves() {
  SaveQueue& q = queue();
  std::deque<CacheSave> given;
  {
    std::lock_guard lock(q.mutex);
    given.swap(q.refused);
    q.refusedBytes = 0;
  }
  return given.size();
}

size_t cacheRefusedSavesLost() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.refusedLost;
}

namespace {

// The newest pending save of the photo, or of its preview (lock held).
const CacheSave* pendingSave(SaveQueue& q, const PtpObjectInfoStruct& record, bool preview) {
  auto matches = [&](const CacheSave& s) { return s.preview == preview && objectInfoSamePhoto(s.record, record); };
  const CacheSave* found = nullptr;
  for (const CacheSave& s : q.refused)
    if (matches(s)) found = &s;
  for (const CacheSave& s : q.waiting)
    if (matches(s)) found = &s;
  if (!found && q.inHand && matches(*q.inHand)) found = q.inHand.get();
  return found;
}

}  // namespace

bool cachePendingSave(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out, bool preview) {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  const CacheSave* found = pendingSave(q, record, preview);
  if (!found) return false;
  out.assign(found->bytes.begin(), found->bytes.end());
  return !out.empty();
}

bool cachePhotoSavePending(const PtpObjectInfoStruct& record) {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return pendingSave(q, record, false) != nullptr;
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
    std::lock_guard lock(q.mutex);
    q.ended = true;
    given.swap(q.waiting);
    for (const CacheSave& s : given) q.bytes -= s.bytes.size();
    held.swap(q.refused);
    q.refusedBytes = 0;
    q.changed.notify_all();
  }
  giveUp(given);
  return photosIn(given) + held.size();
}

std::string cacheSaveInHand() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.inHand && !q.inHand->preview ? objectInfoFileName(q.inHand->record) : std::string();
}
