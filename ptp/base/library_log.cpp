/*
 * Keeps the sink in an atomic; libraryLog reads it once per message and drops the message while it
 * is null.
 */
#include "ptp/base/library_log.h"

#include <atomic>

namespace {
std::atomic<LibraryLogSink> gSink{nullptr};
}  // namespace

LibraryLogSink setLibraryLogSink(LibraryLogSink sink) { return gSink.exchange(sink); }

void libraryLog(const char* source, std::string_view text) {
  if (LibraryLogSink sink = gSink.load()) sink(source, text);
}
