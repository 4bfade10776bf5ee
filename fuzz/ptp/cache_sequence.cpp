// The input is a sequence of cache operations (tests/ptp/cache/cache_sequence.h): stores,
// queued, refused and killed saves, saves queued behind one in hand, reads, display fetches,
// Load Session records, look-alikes of a row's photo, removals, restarts (one past the bound
// of records), prunes, Clear Cache, photos let go whose rows or names come again, and deletes,
// each step checked against the model of which photo owns which bytes. An input whose first
// byte is kExtendedMark (0xe6) also changes the save folder, moves files away, gives up a held
// photo before a launch, fetches a row's photo again, and writes others' files into the folder.
// A broken invariant prints the step, the sequence and its replay bytes, and aborts.
// KV_CACHE_SEQUENCE_TOLERATE (invariant names, comma-separated) looks past known faults.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/fuzz_target.h"
#include "tests/ptp/cache/cache_sequence.h"

namespace {

const cache_sequence::SequenceOptions& options() {
  static const cache_sequence::SequenceOptions* o = [] {
    auto* made = new cache_sequence::SequenceOptions;
    made->maxSteps = 48;
    if (const char* env = std::getenv("KV_CACHE_SEQUENCE_TOLERATE")) {
      std::istringstream names(env);
      std::string name;
      while (std::getline(names, name, ','))
        if (auto inv = cache_sequence::invariantNamed(name)) made->tolerated.insert(*inv);
    }
    return made;
  }();
  return *o;
}

}  // namespace

KV_FUZZ_TARGET(cache_sequence) {
  // A first byte kExtendedMark adds the operations the recorded inputs were made without.
  cache_sequence::SequenceOptions o = options();
  if (size > 0 && data[0] == cache_sequence::kExtendedMark) {
    o.extended = true;
    ++data;
    --size;
  }
  const auto violation = cache_sequence::runCacheSequence({data, size}, o);
  if (!violation) return 0;
  std::fprintf(stderr, "%s", violation->message.c_str());
  std::abort();
}
