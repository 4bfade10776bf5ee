#pragma once
// The on-disk object cache: for each object its 608-byte record as a ".obj" file in the
// cache folder, its thumbnail, edit data and small image beside it, and the downloaded
// object with its modified and extracted JPEGs in the download (save) folder. Every
// function hands out copies. Stores, deletes and loads run one at a time; a reader (a
// path, a record, a file read, a walk of the list) never waits for one of their writes or
// syncs, nor for a load's pass over the folder: it sees the table of before until the
// loaded one takes its place.
//
// Safety rules kept by every function here:
// - a device name becomes a file name only through localName();
// - files are written to a temporary name in the same folder and renamed into place;
// - automatic deletions (load cap, a replaced record, stale companions, trim) remove only
//   cache-folder files (".obj", ".thumb", ".edit", ".small"); only cacheDelete removes
//   downloaded objects and their ".mod.jpg" / ".ext.jpg";
// - a new object never overwrites a saved file that belongs to another record: it is
//   saved under a name made unique with a numeric suffix, which its entry remembers.
// - with the downloads in the cache folder, no object is saved under a name the cache
//   would take for one of its own files (".obj", ".thumb"...): that store is refused.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ptp/base/object_info.h"

// The most records that cacheLoad keeps (the most recently accessed ones).
constexpr size_t cacheRecordLimit = 2001;
// Longest folder names accepted; a longer one is refused rather than cut.
constexpr size_t kCacheFolderMax = 2047;
constexpr size_t kDownloadFolderMax = 511;
constexpr size_t kDownloadPrefixMax = 1023;
// Largest file the cache reads into memory.
constexpr uint64_t kCacheReadCap = 1ull << 30;

// Reads the capture time an image's own metadata gives (nullopt: none), from the head of
// its file. A saved file found under a photo's name, that this program did not record as
// that photo's, is taken for a dated record only when this time confirms it and its length
// does not contradict it; never for an undated record with a size (a length alone never
// proves a photo).
using CacheCaptureTimeReader = std::function<std::optional<int64_t>(std::span<const uint8_t> head)>;
void cacheSetCaptureTimeReader(CacheCaptureTimeReader reader);

// Set-up and enumeration.
int cacheLoad(const char* cacheFolder, const char* downloadFolder);
int cacheSetDownloadDir(const char* folder);
int cacheSetDownloadNaming(const char* prefix, bool byName);
void cacheClear();
std::optional<PtpObjectInfoStruct> cacheFirst();
std::optional<PtpObjectInfoStruct> cacheNext();
// Holds off every store, delete and load (never a reader) until cacheUnlock.
int cacheLock();
void cacheUnlock();
bool cacheIsLoaded();
size_t cacheCount();
uint32_t cacheDownloadCounter();

// Lookup: by handle, or without one by file name. An exact (case-insensitive) name wins
// over an entry whose name is only a prefix of the asked one.
std::optional<PtpObjectInfoStruct> cacheFind(const PtpObjectInfoStruct& record, bool create);
int cacheGetRecord(const PtpObjectInfoStruct& record, PtpObjectInfoStruct* out);
// The same, the copy marked as this very entry's (objectInfoPhotoMark): a later lookup by
// it finds this entry, never another photo that its record cannot tell apart from it.
int cacheGetPhotoRecord(const PtpObjectInfoStruct& record, PtpObjectInfoStruct* out);
// Every entry an unmarked record may name: first the one cacheGetPhotoRecord hands out,
// then the other photos of that name the record cannot tell apart, the newest first. Each
// is marked, with the name of its record file in the cache folder. A marked record names
// its own entry only; none is empty.
struct CachePhotoEntry {
  PtpObjectInfoStruct record;
  std::string recordFile;
};
std::vector<CachePhotoEntry> cachePhotoEntries(const PtpObjectInfoStruct& record);
// The saved files (paths in the save folder) that a photo kept when the cache let its record
// go (past its bound, or by the start-up prune): those its retired stem's file lists, for
// the stem the record names (its name and the cache's mark). Whether they are still there
// is for the caller to look. The stem's file is stamped as still named: the prune keeps a
// retired stem only while a session that names it is loaded again.
std::vector<std::string> cacheSavedFilesLetGo(const PtpObjectInfoStruct& record);

// Paths (nullopt when absent).
std::optional<std::string> cacheObjectPath(const PtpObjectInfoStruct& record);
std::optional<std::string> cacheModifiedJpegPath(const PtpObjectInfoStruct& record);
std::optional<std::string> cacheExtractedJpegPath(const PtpObjectInfoStruct& record);
std::optional<std::string> cacheBestImagePath(const PtpObjectInfoStruct& record, bool preferExtracted);
int cacheHasSmall(const PtpObjectInfoStruct& record);

// Reading: 1 with the bytes in out (never empty), 0 on failure.
uint32_t cacheReadFile(const std::string& path, std::vector<uint8_t>& out);
int cacheReadObject(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out);
int cacheReadThumb(PtpObjectInfoStruct& record, std::vector<uint8_t>& out);
int cacheReadModifiedJpeg(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out);
int cacheReadExtractedJpeg(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out);
int cacheReadEdit(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out);
int cacheReadSmall(const PtpObjectInfoStruct& record, std::vector<uint8_t>& out);
int cacheCopyThumbToFile(const PtpObjectInfoStruct& record, const std::string& path);
int cacheReadRecordFile(const std::string& path, PtpObjectInfoStruct* out);

// Storing.
int cacheStoreRecord(const PtpObjectInfoStruct& record);
// `proven`: a check of the bytes proved them the photo of the row whose mark the record
// carries (a click's fetch of an earlier session's photo): where that row's saved file has
// gone, they are saved again as that row's.
std::optional<std::string> cacheStoreObject(const PtpObjectInfoStruct& record, std::span<const uint8_t> data,
                                            bool proven = false);
int cacheStoreThumb(const PtpObjectInfoStruct& record, std::span<const uint8_t> data);
int cacheStoreModifiedJpeg(const PtpObjectInfoStruct& record, std::span<const uint8_t> data);
// A raw's preview (no name given) while the raw's own save still waits goes to the save
// queue behind it, to be saved beside the name the raw gets: nullopt then.
std::optional<std::string> cacheStoreExtractedJpeg(const PtpObjectInfoStruct& record, const char* name,
                                                   std::span<const uint8_t> data);
int cacheStoreEdit(const PtpObjectInfoStruct& record, std::span<const uint8_t> data);
int cacheStoreSmall(const PtpObjectInfoStruct& record, std::span<const uint8_t> data);
int cacheWriteFile(const std::string& path, std::span<const uint8_t> data);

// Deleting.
int cacheDelete(const PtpObjectInfoStruct& record);
int cacheDeleteModifiedJpeg(const PtpObjectInfoStruct& record);
int cacheDeleteEdit(const PtpObjectInfoStruct& record);
int cacheTrim(uint32_t totalMiB, uint32_t fileMiB);

// The same as cacheFind and cacheDelete: the mutex is recursive, so the names the rest of
// the library knows for the bodies called with it held stay valid.
std::optional<PtpObjectInfoStruct> cacheLookup(const PtpObjectInfoStruct& record, bool create);
int cacheDeleteEntry(const PtpObjectInfoStruct& record);
