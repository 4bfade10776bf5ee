#pragma once
// Object fetch: the bytes of an object from the cache when they are there, else from the
// camera or the device, kept in the cache for next time. Only bytes that actually came
// back are stored; a failure stores nothing. A whole object or a raw's preview fetched by
// fetchObjectData or fetchDisplayImageData is handed out at once and saved on the save
// queue (cache_save_queue.h), read from memory until then; the path functions store it
// before they answer its path.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ptp/base/object_info.h"
#include "ptp/base/response_codes.h"

// Largest object fetched whole by PTP GetObject, and largest modified JPEG relayed.
constexpr uint32_t kFetchMaxObjectBytes = 5120000;

// Whether bytes the device sent for the record are that very photo (extracted: a JPEG cut
// from it): PTP_RC_OK when they are, else the code the fetch answers. Asked for an object
// of an ended device session: its handle may name another photo now, as a restarted device
// numbers its objects afresh.
using FetchPhotoCheck =
    std::function<PtpResponseCode(const PtpObjectInfoStruct& record, std::span<const uint8_t> bytes, bool extracted)>;

// With a check, bytes from the device that fail it are neither kept nor handed out: the
// check's code (PTP_RC_InvalidObjectHandle: the photo is no longer on the device; another:
// the check could not tell, as when the device stopped answering). askDevice false: the
// device is known to hold another photo under the record's handle or name, so only what
// the cache holds is answered, else PTP_RC_InvalidObjectHandle at once. What the cache
// holds for the record is its photo: a file it saved for it, or a file under its name
// that its length or capture time confirms (see cacheSetCaptureTimeReader).
// The original object bytes.
PtpResponseCode fetchObjectData(const PtpObjectInfoStruct* record, std::vector<uint8_t>& data,
                                const FetchPhotoCheck& check = {}, bool askDevice = true);
// The bytes best suited for display: a cached ".mod.jpg", else the extracted JPEG of a raw
// object when preferExtracted, else the object. downloaded is 1 when the device was asked.
PtpResponseCode fetchDisplayImageData(const PtpObjectInfoStruct* record, std::vector<uint8_t>& data,
                                      uint8_t relayMode, uint8_t* downloaded, bool preferExtracted,
                                      const FetchPhotoCheck& check = {}, bool askDevice = true);
// Refreshes the caller's record in place (cache first unless force with a known width).
PtpResponseCode fetchObjectInfo(PtpObjectInfoStruct* record, bool force);
// The thumbnail bytes (empty with 0x2001 when the cached thumbnail is empty).
PtpResponseCode fetchThumbnail(PtpObjectInfoStruct* record, std::vector<uint8_t>& data, uint8_t relayMode);
// Makes sure the object is in the cache and answers its best image path; nullopt with the
// code in result on failure. version 1 fetches the original object.
std::optional<std::string> fetchImagePath(const PtpObjectInfoStruct* record, PtpResponseCode* result,
                                          uint8_t* downloaded, int version);
std::optional<std::string> fetchDisplayImagePath(const PtpObjectInfoStruct* record, bool preferExtracted,
                                                 uint8_t relayMode, PtpResponseCode* result, uint8_t* downloaded);
// Told on its thread around each read of fetchObjectData and fetchDisplayImageData that
// may reach the save folder (a photo saved there, which a share out of reach never
// answers): true before the read, false once it answered. Lives on that thread's stack;
// the innermost one is told.
class FetchSaveFolderWatch {
 public:
  explicit FetchSaveFolderWatch(std::function<void(bool waiting)> told);
  ~FetchSaveFolderWatch();
  FetchSaveFolderWatch(const FetchSaveFolderWatch&) = delete;
  FetchSaveFolderWatch& operator=(const FetchSaveFolderWatch&) = delete;
  void tell(bool waiting) const {
    if (told_) told_(waiting);
  }

 private:
  std::function<void(bool waiting)> told_;
  const FetchSaveFolderWatch* outer_;
};

// Has the device send the display bytes of an object onwards (relay mode 160); nothing is
// kept here. A cached ".mod.jpg" is uploaded and relayed instead.
PtpResponseCode fetchRelayDisplayData(bool preferExtracted, const PtpObjectInfoStruct* record);

// 1 when a JPEG was found in a TIFF-based raw buffer: the out values describe the last
// one found, at most the third.
int fileFindTiffJpeg(std::span<const uint8_t> buffer, uint32_t& offset, uint32_t& length);
