/*
 * Turns raw 608-byte records into host records with terminated strings, and answers identity
 * questions about them: the same object by handle or name, and the same photo by name plus
 * agreeing capture date, size and cache mark. The mark lives in fieldPad1 and fieldPad2: setting
 * it writes the tag and the value, reading it needs both, and ptpObjectInfoHook clears it. The
 * evidence functions compare a file's length and capture time with the record, each giving None
 * when the record's value is 0, and objectInfoEvidenceIsPhoto combines the two.
 */
#include "ptp/base/object_info.h"

#include <cstdlib>
#include <cstring>

void ptpObjectInfoToHostOrder(PtpObjectInfoStruct&) {}
void ptpObjectInfoHook(PtpObjectInfoStruct& record) { objectInfoClearPhotoMark(record); }

void objectInfoTerminateStrings(PtpObjectInfoStruct& record) {
  record.fileName[kObjectNameBytes - 1] = '\0';
  record.keywords[kObjectNameBytes - 1] = '\0';
}

std::optional<PtpObjectInfoStruct> objectInfoFromBytes(std::span<const uint8_t> bytes) {
  // Any other length, shorter or longer, is refused before copying, so the memcpy never reads past
  // the span.
  if (bytes.size() != kObjectInfoBytes) return std::nullopt;
  PtpObjectInfoStruct record;
  std::memcpy(&record, bytes.data(), kObjectInfoBytes);
  ptpObjectInfoToHostOrder(record);
  // Terminating here lets later strnlen and strncmp calls stop inside each field even when the
  // source bytes held no NUL.
  objectInfoTerminateStrings(record);
  return record;
}

std::string objectInfoFileName(const PtpObjectInfoStruct& record) {
  return std::string(record.fileName, ::strnlen(record.fileName, kObjectNameBytes));
}

void objectInfoSetFileName(PtpObjectInfoStruct& record, const std::string& name) {
  size_t n = std::min(name.size(), kObjectNameBytes - 1);
  // A name with an embedded NUL is cut at it, so fileNameLength matches what objectInfoFileName
  // returns; "a\0b" stores 1.
  n = ::strnlen(name.c_str(), n);
  std::memset(record.fileName, 0, kObjectNameBytes);
  std::memcpy(record.fileName, name.data(), n);
  record.fileNameLength = static_cast<uint16_t>(n);
}

bool objectInfoHasHandle(const PtpObjectInfoStruct& record) { return record.objectId != kObjectIdNone; }

bool objectInfoSameObject(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
  // A record without a handle holds kObjectIdNone, so it never equals one that has a handle.
  if (objectInfoHasHandle(a) || objectInfoHasHandle(b)) return a.objectId == b.objectId;
  return std::strncmp(a.fileName, b.fileName, kObjectNameBytes) == 0;
}

bool objectInfoSamePhoto(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
  const size_t la = ::strnlen(a.fileName, kObjectNameBytes), lb = ::strnlen(b.fileName, kObjectNameBytes);
  if (la != lb || std::memcmp(a.fileName, b.fileName, la) != 0) return false;
  // Zero means unknown, so a mismatch counts only when both sides know the value.
  if (a.captureDate != 0 && b.captureDate != 0 && a.captureDate != b.captureDate) return false;
  if (a.objectCompressedSize != 0 && b.objectCompressedSize != 0 && a.objectCompressedSize != b.objectCompressedSize)
    return false;
  const auto ma = objectInfoPhotoMark(a), mb = objectInfoPhotoMark(b);
  // A missing mark on either side agrees with any mark.
  return !ma || !mb || *ma == *mb;
}

std::optional<uint32_t> objectInfoPhotoMark(const PtpObjectInfoStruct& record) {
  // A tagged zero reads as no mark, so objectInfoSetPhotoMark(record, 0) leaves the record
  // unmarked.
  if (record.fieldPad1 != kPhotoMarkTag || record.fieldPad2 == 0) return std::nullopt;
  return record.fieldPad2;
}

void objectInfoSetPhotoMark(PtpObjectInfoStruct& record, uint32_t mark) {
  record.fieldPad1 = kPhotoMarkTag;
  record.fieldPad2 = mark;
}

void objectInfoClearPhotoMark(PtpObjectInfoStruct& record) {
  if (!objectInfoPhotoMark(record)) return;
  record.fieldPad1 = 0;
  record.fieldPad2 = 0;
}

bool objectInfoNamesAnotherPhoto(const PtpObjectInfoStruct& current, const PtpObjectInfoStruct& earlier) {
  const bool handle = objectInfoHasHandle(current) && current.objectId == earlier.objectId;
  const size_t lc = ::strnlen(current.fileName, kObjectNameBytes), le = ::strnlen(earlier.fileName, kObjectNameBytes);
  // An empty name never counts as naming the earlier record.
  const bool name = lc != 0 && lc == le && std::memcmp(current.fileName, earlier.fileName, lc) == 0;
  return (handle || name) && !objectInfoSamePhoto(current, earlier);
}

bool objectInfoOrientationIsSet(const PtpObjectInfoStruct& record) { return record.orientation >= 2; }

PhotoEvidence objectInfoLengthEvidence(const PtpObjectInfoStruct& record, uint64_t length) {
  if (record.objectCompressedSize == 0) return PhotoEvidence::None;
  return length == record.objectCompressedSize ? PhotoEvidence::Confirms : PhotoEvidence::Contradicts;
}

PhotoEvidence objectInfoCaptureEvidence(const PtpObjectInfoStruct& record, std::optional<int64_t> taken) {
  if (record.captureDate == 0 || !taken) return PhotoEvidence::None;
  // The device's date is any 64-bit count and the file's time any signed one: their
  // distance is measured in unsigned steps that cannot overflow.
  const uint64_t date = record.captureDate;
  const uint64_t slack = uint64_t(kPhotoCaptureSlackSeconds);
  bool near;
  if (*taken >= 0) {
    const uint64_t t = uint64_t(*taken);
    near = (t >= date ? t - date : date - t) <= slack;
  } else {
    // Adding 1 after negating avoids negating INT64_MIN: taken = -1 gives 1, and INT64_MIN gives
    // 2^63.
    const uint64_t before = uint64_t(-(*taken + 1)) + 1;  // seconds before 1970, up to 2^63
    // Near only when the date plus the seconds before fit within the slack: taken = -1 and date =
    // 1 give 1 <= 2 and 1 <= 1, so the result is Confirms.
    near = before <= slack && date <= slack - before;
  }
  return near ? PhotoEvidence::Confirms : PhotoEvidence::Contradicts;
}

bool objectInfoEvidenceIsPhoto(PhotoEvidence length, PhotoEvidence capture) {
  // Any contradiction wins, and two Nones give false.
  if (length == PhotoEvidence::Contradicts || capture == PhotoEvidence::Contradicts) return false;
  return length == PhotoEvidence::Confirms || capture == PhotoEvidence::Confirms;
}

bool objectInfoIsNameOnly(const PtpObjectInfoStruct& record) {
  return record.objectCompressedSize == 0 && record.captureDate == 0;
}
