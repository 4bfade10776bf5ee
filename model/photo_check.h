#pragma once
// Whether bytes a device sent are the photo a record describes. An object of an ended device
// session is asked for by its handle, and a device that restarted numbers its objects
// afresh: the bytes then may be another photo. They count as the record's photo only when
// something of their own confirms it and nothing contradicts it:
// - a whole object's length equals the record's size (where the record gives one);
// - the capture time in their EXIF (DateTimeOriginal, else the TIFF DateTime) equals the
//   record's capture date (where both give one), within kPhotoCaptureSlackSeconds. Both
//   are the camera's wall clock read as UTC: the device turns the camera's date into the
//   record's seconds in its own zone, which is UTC.
#include <cstdint>
#include <optional>
#include <span>

#include "ptp/base/object_info.h"
#include "ptp/base/response_codes.h"

// The capture time an image's EXIF gives, as seconds since 1970 reading its wall clock as UTC.
std::optional<int64_t> exifCaptureTime(std::span<const uint8_t> bytes);

// extracted: a JPEG cut from the object (its length is not the object's).
bool photoBytesAreRecord(const PtpObjectInfoStruct& record, std::span<const uint8_t> bytes, bool extracted);

// Whether an object the device sent for an earlier session's record is that photo: the
// device's own record for the handle (asked of it) is the same photo by the cache's rule,
// and the bytes do not contradict the earlier record. Length alone proves nothing here: a
// restarted device may hold another photo of that length under the handle. Where the two
// records agree only where one of them does not know (no capture date or no size, on
// either side), the earlier entry's cached thumbnail must equal the one the bytes embed,
// the one the viewer makes of them (where the viewer made the entry's), or the device's
// thumbnail for the handle (asked of it). A record without a handle (a card file, asked
// for by name) is judged by its bytes alone.
// PTP_RC_OK: that photo. PTP_RC_InvalidObjectHandle: the device's own answer says it no
// longer holds it (the handle is unknown, or names another photo, or nothing proves it the
// same). Any other code: a question to the device failed (busy after its retry, no answer,
// any failure other than "no thumbnail"), or the thumbnails cannot tell (ERROR_GENERAL: the
// viewer can make no thumbnail of the bytes to compare one it made with), which says
// nothing of the photo.
// On the command thread that fetched the bytes: it asks the device.
PtpResponseCode devicePhotoIsRecord(const PtpObjectInfoStruct& record, std::span<const uint8_t> bytes, bool extracted);
