// Reading cached files whole into the caller's buffer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"

namespace {

// Opens a plain file (non-blocking, so a FIFO in a folder cannot stall the open) and reads
// at most `head` bytes of it; a file larger than cap is refused. size: its whole length.
bool readRegular(const std::string& path, uint64_t cap, uint64_t head, bool followLinks, std::vector<uint8_t>& out,
                 uint64_t& size) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || uint64_t(st.st_size) > cap) {
    ::close(fd);
    return false;
  }
  size = uint64_t(st.st_size);
  out.resize(size_t(std::min(size, head)));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  out.resize(got);  // a file that shrank meanwhile gives what was there
  return true;
}

// The head of a file where a photo's metadata lies (a JPEG's APP1, a raw's first IFDs).
constexpr uint64_t kCaptureTimeHeadBytes = 512 * 1024;

std::mutex readerMutex;
CacheCaptureTimeReader captureTimeReader;

}  // namespace

bool cacheReadRegularFile(const std::string& path, uint64_t cap, bool followLinks, std::vector<uint8_t>& out) {
  uint64_t size = 0;
  return readRegular(path, cap, cap, followLinks, out, size);
}

void cacheSetCaptureTimeReader(CacheCaptureTimeReader reader) {
  std::lock_guard lock(readerMutex);
  captureTimeReader = std::move(reader);
}

bool cacheFileIsPhoto(const PtpObjectInfoStruct& record, Companion c, const std::string& path) {
  if (objectInfoIsNameOnly(record)) return true;
  // A length alone never proves a photo: a look-alike of that size would take a file no
  // identity records (one whose record was let go, or that an earlier build wrote) for its
  // own. Only the capture time in the file's head can, and an undated record has none.
  if (record.captureDate == 0) return false;
  std::vector<uint8_t> head;
  uint64_t size = 0;
  if (!readRegular(path, UINT64_MAX, kCaptureTimeHeadBytes, true, head, size)) return false;
  // A JPEG kept beside the object (modified, cut from a raw) is not as long as the object.
  const PhotoEvidence length =
      c == Companion::Object ? objectInfoLengthEvidence(record, size) : PhotoEvidence::None;
  if (length == PhotoEvidence::Contradicts) return false;
  PhotoEvidence capture = PhotoEvidence::None;
  if (!head.empty()) {
    CacheCaptureTimeReader reader;
    {
      std::lock_guard lock(readerMutex);
      reader = captureTimeReader;
    }
    if (reader) capture = objectInfoCaptureEvidence(record, reader(head));
  }
  return capture == PhotoEvidence::Confirms;
}

bool cacheOwnedFileReplaced(uint64_t ownedBytes, uint64_t length) { return ownedBytes != 0 && length != ownedBytes; }

PhotoEvidence cacheCaptureEvidence(const PtpObjectInfoStruct& record, std::span<const uint8_t> head) {
  if (record.captureDate == 0 || head.empty()) return PhotoEvidence::None;
  CacheCaptureTimeReader reader;
  {
    std::lock_guard lock(readerMutex);
    reader = captureTimeReader;
  }
  return reader ? objectInfoCaptureEvidence(record, reader(head.first(std::min<size_t>(head.size(), kCaptureTimeHeadBytes))))
                : PhotoEvidence::None;
}

bool cacheBytesProvePhoto(const PtpObjectInfoStruct& record, std::span<const uint8_t> bytes, uint64_t length) {
  return objectInfoLengthEvidence(record, length) != PhotoEvidence::Contradicts &&
         cacheCaptureEvidence(record, bytes) == PhotoEvidence::Confirms;
}

bool cacheFileProvesPhoto(const PtpObjectInfoStruct& record, const std::string& path) {
  std::vector<uint8_t> head;
  uint64_t size = 0;
  if (record.captureDate == 0 || !readRegular(path, UINT64_MAX, kCaptureTimeHeadBytes, true, head, size)) return false;
  return cacheBytesProvePhoto(record, head, size);
}

uint32_t cacheReadFile(const std::string& path, std::vector<uint8_t>& out) {
  if (!cacheReadRegularFile(path, kCacheReadCap, true, out) || out.empty()) {
    out.clear();
    return 0;
  }
  return uint32_t(out.size());
}

namespace {

// Reads one companion; an empty or unreadable file makes the entry forget its path. The
// file is read outside the table lock.
int readCompanion(const PtpObjectInfoStruct& record, Companion c, std::vector<uint8_t>& out,
                  PtpObjectInfoStruct* cached = nullptr) {
  out.clear();
  uint64_t serial = 0;
  {
    CacheLock table = cacheTableLock();
    CacheEntry* e = cacheLookupEntry(record);
    if (!e) return 0;
    // An entry of another handle is another object of the device's, and one without a
    // handle a card file's listing of any photo of the name, unless the records prove one
    // photo (the same second and size: a restarted device numbers anew). Its thumbnail or
    // preview would show another photo in this record's row; its photo is told by its
    // bytes below.
    if (c != Companion::Object && !objectInfoPhotoMark(record) && objectInfoHasHandle(record) &&
        (!objectInfoHasHandle(e->record) || record.objectId != e->record.objectId) &&
        !cacheRecordsProveOne(record, e->record))
      return 0;
    // An entry whose record knows less than this one (no date or no size where this has
    // one) may be another photo, which a store under this record would keep apart. Its
    // thumbnail or preview came under that vaguer record, and may be of another photo than
    // even its saved one (a device's handle names whatever photo holds it when asked).
    if (c != Companion::Object && !objectInfoPhotoMark(record) &&
        ((e->record.captureDate == 0 && record.captureDate != 0) ||
         (e->record.objectCompressedSize == 0 && record.objectCompressedSize != 0)))
      return 0;
    serial = e->serial;
  }
  auto path = cacheResolve(serial, c);
  if (!path) return 0;
  const bool read = cacheReadFile(*path, out) != 0;
  CacheLock table = cacheTableLock();
  CacheEntry* e = cacheEntryBySerial(serial);
  if (!read) {
    // A saved file the entry recorded as its own stays its own while it is missing: its
    // name is that photo's until the photo is deleted. Only a path found by name is let go.
    if (e && e->paths[size_t(c)] == path && !(companionInDownloadFolder(c) && e->owned[size_t(c)]))
      e->paths[size_t(c)].reset();
    return 0;
  }
  // A saved file of another length than the one the entry wrote there is not its own any more
  // (its own went, and someone put another under its name).
  if (e && companionInDownloadFolder(c) && e->owned[size_t(c)] && e->paths[size_t(c)] == path &&
      cacheOwnedFileReplaced(e->ownedBytes[size_t(c)], out.size())) {
    out.clear();
    return 0;
  }
  // An entry whose record knew no size agrees with a record of any size: a photo of
  // another length is not the one asked for (its file stays the entry's).
  if (c == Companion::Object && e && e->record.objectCompressedSize == 0 && record.objectCompressedSize != 0 &&
      out.size() != record.objectCompressedSize) {
    out.clear();
    return 0;
  }
  // Nor is an undated entry's photo a dated record's unless its capture time shows that
  // second: stored under that record, those bytes would have been kept apart.
  if (c == Companion::Object && e && e->record.captureDate == 0 && record.captureDate != 0 &&
      cacheCaptureEvidence(record, out) != PhotoEvidence::Confirms) {
    out.clear();
    return 0;
  }
  if (cached) {
    if (!e) {
      out.clear();
      return 0;
    }
    *cached = e->record;
  }
  return 1;
}

}  // namespace

int cacheReadObject(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out) {
  // A photo still waiting for its save is read from memory.
  if (cachePendingSave(record, out)) return 1;
  return readCompanion(record, Companion::Object, out);
}

int cacheReadThumb(PtpObjectInfoStruct& record, std::vector<uint8_t>& out) {
  PtpObjectInfoStruct cached;
  if (!readCompanion(record, Companion::Thumb, out, &cached)) return 0;
  record.orientation = cached.orientation;
  return 1;
}

int cacheReadModifiedJpeg(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out) {
  return readCompanion(record, Companion::ModJpeg, out);
}

int cacheReadExtractedJpeg(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out) {
  // One still waiting to be stored beside its raw is read from memory.
  if (cachePendingSave(record, out, true)) return 1;
  return readCompanion(record, Companion::ExtJpeg, out);
}

int cacheReadEdit(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out) {
  return readCompanion(record, Companion::Edit, out);
}

int cacheReadSmall(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out) {
  return readCompanion(record, Companion::Small, out);
}

int cacheCopyThumbToFile(const PtpObjectInfoStruct& record, const std::string& path) {
  CacheLock writer = cacheWriterLock();  // the temporary name depends on the naming
  std::vector<uint8_t> data;
  PtpObjectInfoStruct copy = record;
  if (!cacheReadThumb(copy, data)) return 0;
  return cacheAtomicWrite(path, data, true) ? 1 : 0;
}

int cacheReadRecordFile(const std::string& path, PtpObjectInfoStruct* out) {
  if (!out) return 0;
  std::vector<uint8_t> bytes;
  if (cacheReadFile(path, bytes) != kObjectInfoBytes) return 0;
  auto r = objectInfoFromBytes(bytes);
  if (!r) return 0;
  *out = *r;
  return 1;
}
