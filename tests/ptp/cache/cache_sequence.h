#pragma once
// A sequence of operations on the real object cache, read from bytes (a seed's or a
// fuzzer's), checked after every step against a small model of which photo owns which
// bytes. Every photo's bytes, thumbnail and preview name their photo, so whatever the
// cache hands back or leaves in a folder tells whose it is; the model only remembers which
// photo first held each saved file and which photo each mark handed out has shown. Which
// records the cache cannot tell apart the model decides by its own rule, from the records'
// fields; a restart is a new process, which knows only what the folders hold. A saved name
// binds in the folder it was written to; once its file has gone the name is free.
//
// Shared by the GoogleTest (fixed seeds, in CI) and the libFuzzer target (long runs).
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace cache_sequence {

enum class Invariant {
  OneIdentityPerFile,    // no file is recorded by two identities
  SavedFileKept,         // a saved file's bytes never change (nor does it vanish)
  MarkedReadsItsPhoto,   // a marked record reads its entry's photo or nothing
  DeviceReadAgrees,      // a device record never reads a photo it contradicts
  ThumbnailIsItsOwn,     // a thumbnail read returns its own photo's thumbnail or nothing
  DeleteRemovesItsOwn,   // a delete removes only its photo's files
  FreeNameTaken,         // a photo saved while no file of its name is in the save folder goes under it
  OthersFileKept,        // a file the viewer did not write is never replaced or removed
  StoredPhotoSaved,      // a photo stored ends saved with its own bytes in a file
  FetchedAgainIsRows,    // a row's photo stored again for it is the row's: the row reads it
  SavedOnce,             // a photo whose bytes are saved under its name is not saved again beside them
};
const char* invariantText(Invariant invariant);
// By its enumerator's name; nullopt for another word.
std::optional<Invariant> invariantNamed(const std::string& name);

struct Violation {
  Invariant invariant;
  size_t step = 0;
  // Which invariant, at which step, what was seen, the sequence so far, and the bytes
  // that replay it (runCacheSequence of them stops at the same step).
  std::string message;
};

struct SequenceOptions {
  size_t maxSteps = 64;
  // Violations of these are noted in the log and the run goes on: for looking past a
  // fault already known.
  std::set<Invariant> tolerated;
  // The operations added since the recorded inputs (fuzz/corpus/cache_sequence) were made,
  // which keep their meaning without them: changes of save folder, files the user moves away
  // while their records are kept, a photo given up then a launch, a photo fetched again for
  // its row, and files someone else writes into the save folder.
  bool extended = false;
};

// A fuzz input that begins with this byte runs extended (no recorded input begins with it).
constexpr uint8_t kExtendedMark = 0xE6;

// Runs the sequence in a fresh temporary folder, which is removed afterwards; the cache
// is left unloaded. The first violation not tolerated, or nullopt.
std::optional<Violation> runCacheSequence(std::span<const uint8_t> bytes, const SequenceOptions& options = {});

// The bytes of a seeded sequence of about `steps` operations.
std::vector<uint8_t> cacheSequenceFromSeed(uint32_t seed, size_t steps);

}  // namespace cache_sequence
