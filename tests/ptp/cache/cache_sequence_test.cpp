// Seeded random orders of stores, saves (queued, refused and tried again, killed half-way,
// queued behind one the worker is writing), reads, display fetches, Load Session records,
// look-alikes of a row's photo, removals and moves by the user, restarts (one past the bound
// of records), changes of save folder, photos given up, fetched again, and files others
// write into the save folder, and deletes on the real cache: after every step no file is
// recorded by two identities, a saved file keeps its bytes, no file the viewer did not write
// is replaced or removed, every read hands back its own photo's bytes or nothing, and a
// delete removes only its photo's files. A failure names the invariant, the step and the
// sequence so far, with the bytes that replay it. fuzz/ptp/cache_sequence.cpp runs the same
// driver long.
//
// KV_CACHE_SEQUENCE_SEEDS=first-last (or one seed) runs those seeds instead, each failure
// named by its invariant and step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ptp/cache/cache_sequence.h"

namespace cache_sequence_test {

using cache_sequence::cacheSequenceFromSeed;
using cache_sequence::runCacheSequence;

TEST(CacheSequence, RandomOrdersKeepEveryPhotosBytesItsOwn) {
  uint32_t first = 1, last = 60;
  if (const char* seeds = std::getenv("KV_CACHE_SEQUENCE_SEEDS")) {
    const std::string range = seeds;
    const size_t dash = range.find('-');
    first = uint32_t(std::stoul(range.substr(0, dash)));
    last = dash == std::string::npos ? first : uint32_t(std::stoul(range.substr(dash + 1)));
  }
  constexpr size_t kSteps = 40;
  size_t failed = 0;
  for (uint32_t seed = first; seed <= last; ++seed) {
    const std::vector<uint8_t> bytes = cacheSequenceFromSeed(seed, kSteps);
    const auto violation = runCacheSequence(bytes, {.maxSteps = kSteps, .extended = true});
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
