#pragma once
// A day's saved photos as the cache left them: each its record, its identity naming its saved
// file, its thumbnail, and the photo in the save folder. Photo i ("IMG_<i>.JPG") was stored
// at `base` + i and its record not read since: its first read counts as an access.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "ptp/base/object_info.h"

namespace kvtest {

inline std::string savedPhotoName(int i) {
  char n[32];
  std::snprintf(n, sizeof n, "IMG_%04d.JPG", i);
  return n;
}

// What photo i's identity holds, and what its retired stem keeps once it is let go.
inline std::string savedPhotoOwned(int i) { return "owned object " + savedPhotoName(i) + "\n"; }

inline bool writeSavedPhotos(const std::string& cache, const std::string& save, int count, time_t base) {
  auto put = [](const std::string& path, const void* data, size_t n) {
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char*>(data), std::streamsize(n));
    return bool(f);
  };
  for (int i = 0; i < count; ++i) {
    PtpObjectInfoStruct r{};
    r.objectId = uint32_t(i + 1);
    r.objectFormat = 0x3801;
    r.objectCompressedSize = 5;
    r.captureDate = 1700000000 + uint64_t(i);
    objectInfoSetFileName(r, savedPhotoName(i));
    const std::string stem = cache + "/" + savedPhotoName(i), owned = savedPhotoOwned(i);
    const timespec times[2] = {{base + i, 0}, {base + i, 0}};
    if (!put(save + "/" + savedPhotoName(i), "photo", 5) || !put(stem + ".saved", owned.data(), owned.size()) ||
        !put(stem + ".thumb", "thumb", 5) || !put(stem + ".obj", &r, sizeof r) ||
        ::utimensat(AT_FDCWD, (stem + ".obj").c_str(), times, 0) != 0)
      return false;
  }
  return true;
}

}  // namespace kvtest
