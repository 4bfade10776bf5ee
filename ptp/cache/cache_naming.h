#pragma once
#include <string>

#include "ptp/cache/cache_state.h"

// The name under which an object is saved in the download folder (advances the counter
// when a prefix numbers the downloads). A preview the device pushed for a raw saved whole
// is named beside that raw's file. Called with the cache mutex held.
std::string cacheDownloadName(const CacheEntry& e);

// The name of an entry's companion in the download folder: a raw's extracted preview
// beside the file the raw was saved under ("X_2.CR2" gives "X_2.CR2.ext.jpg"), else the
// entry's local name and the companion's suffix.
std::string cacheCompanionSaveName(const CacheEntry& e, Companion c);
