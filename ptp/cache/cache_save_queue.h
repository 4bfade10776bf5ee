#pragma once
// Saves of whole objects into the save folder, on a serial worker of their own, in the order
// they were queued (save names, the prefix counter and "_2", are given in that order). A
// slow save folder then delays only the saving: the share session posts a whole image as
// soon as its record is stored and its bytes are in memory, and goes on with the next
// message. Until its save is done, a photo's bytes are read from memory (cacheReadObject),
// so a click neither fetches it again nor saves it twice.
//
// Bounded: past kCacheSaveQueueMaxBytes waiting, the one who queues waits for room (the
// share session's decoder then falls behind and its own queue's bound applies). A crash
// loses the photos still waiting here; their records and thumbnails are in the cache.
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
  // whether the photo is in the save folder.
  std::function<void(bool saved, const PtpObjectInfoStruct& record)> done;
};

// Queues a save; waits while the queue is full.
void cacheQueueSave(CacheSave save);
// Photos queued or being saved.
size_t cacheSavesPending();
// True once nothing is queued or being saved; false when `bound` passed first.
bool cacheWaitForSaves(std::chrono::milliseconds bound);
// Gives up the saves not begun (their `done` runs with saved false); the one in hand
// finishes. Returns how many were given up.
size_t cacheAbandonSaves();
// The names of the photos whose save failed so far (not those given up), oldest first.
std::vector<std::string> cacheFailedSaves();
// The bytes of a photo whose save is pending (the newest such), for a reader.
bool cachePendingSave(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out);
