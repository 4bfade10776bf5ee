// Seeded random orders of stores, saves (queued, refused and tried again, killed half-way,
// queued behind one the worker is writing), reads, display fetches, Load Session records,
// look-alikes of a row's photo, removals by the user, restarts (one past the bound of records)
// and deletes on the real cache: after every step no file is recorded by two identities, a saved file keeps
// its bytes, every read hands back its own photo's bytes or nothing, and a delete removes
// only its photo's files. A failure names the invariant, the step and the sequence so far,
// with the bytes that replay it. fuzz/ptp/cache_sequence.cpp runs the same driver long.
#include <gtest/gtest.h>

#include "tests/ptp/cache/cache_sequence.h"

namespace cache_sequence_test {

using cache_sequence::cacheSequenceFromSeed;
using cache_sequence::runCacheSequence;

TEST(CacheSequence, RandomOrdersKeepEveryPhotosBytesItsOwn) {
  constexpr uint32_t kSeeds = 60;
  constexpr size_t kSteps = 40;
  size_t failed = 0;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    const std::vector<uint8_t> bytes = cacheSequenceFromSeed(seed, kSteps);
    const auto violation = runCacheSequence(bytes, {.maxSteps = kSteps});
    if (!violation) continue;
    // The first few in full; the rest by their invariant and step.
    if (++failed <= 3)
      ADD_FAILURE() << "seed " << seed << "\n" << violation->message;
    else
      ADD_FAILURE() << "seed " << seed << ": " << cache_sequence::invariantText(violation->invariant) << ", at step "
                    << violation->step;
  }
}

}  // namespace cache_sequence_test
