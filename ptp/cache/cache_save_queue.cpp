#include "ptp/cache/cache_save_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "ptp/cache/cache.h"

namespace {

struct SaveQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<CacheSave> waiting;
  std::shared_ptr<CacheSave> inHand;
  size_t bytes = 0;  // of the waiting ones and the one in hand
  bool running = false;
  std::vector<std::string> failed;
};

SaveQueue& queue() {
  // Never destroyed: a save may still be finishing while the process exits.
  static SaveQueue* q = new SaveQueue;
  return *q;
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
    const bool saved = cacheStoreObject(save->record, save->bytes).has_value();
    if (save->done) save->done(saved, save->record);
    std::lock_guard lock(q.mutex);
    if (!saved) q.failed.push_back(objectInfoFileName(save->record));
    q.bytes -= save->bytes.size();
    q.inHand.reset();
    q.changed.notify_all();
  }
}

}  // namespace

void cacheQueueSave(CacheSave save) {
  SaveQueue& q = queue();
  std::unique_lock lock(q.mutex);
  // Waits for room, woken by every save done; one larger than the bound goes alone.
  q.changed.wait(lock, [&] { return q.bytes == 0 || q.bytes + save.bytes.size() <= kCacheSaveQueueMaxBytes; });
  q.bytes += save.bytes.size();
  q.waiting.push_back(std::move(save));
  q.changed.notify_all();
  if (q.running) return;
  q.running = true;
  // One drain at a time, ending when the queue is empty; never joined, so none is left
  // unjoined when it ends (a quit waits for the saves through cacheWaitForSaves instead).
  std::thread(drain).detach();
}

size_t cacheSavesPending() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.waiting.size() + (q.inHand ? 1 : 0);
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
  for (CacheSave& s : given)
    if (s.done) s.done(false, s.record);
  return given.size();
}

std::vector<std::string> cacheFailedSaves() {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.failed;
}

bool cachePendingSave(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out) {
  SaveQueue& q = queue();
  std::lock_guard lock(q.mutex);
  const CacheSave* found = nullptr;
  for (const CacheSave& s : q.waiting)
    if (objectInfoSamePhoto(s.record, record)) found = &s;
  if (!found && q.inHand && objectInfoSamePhoto(q.inHand->record, record)) found = q.inHand.get();
  if (!found) return false;
  out.assign(found->bytes.begin(), found->bytes.end());
  return !out.empty();
}
