#pragma once
// What the cache's tables know of a photo, without a look on disk: for the GUI thread,
// which never waits on a save folder that may not answer.
#include <optional>
#include <string>

#include "ptp/base/object_info.h"

// The file name (last component) the photo's saved object has as far as the tables know:
// the name it was saved under, or found under by an earlier read; nullopt while none is
// known (not saved yet, or never looked for).
std::optional<std::string> cacheKnownObjectName(const PtpObjectInfoStruct& record);
