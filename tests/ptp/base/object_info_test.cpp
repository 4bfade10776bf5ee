/*
 * Tests a fixed-size object record: reading it from raw bytes, setting its name with truncation,
 * deciding identity by handle or by name, the orientation flag and the check of a capture date
 * against a file time. The bytes are compared back through a memcpy of the record, so the record
 * has the same layout as the bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ptp/base/object_info.h"

TEST(ObjectInfo, BytesRoundTripIncludingPaddingAndStringsAreTerminated) {
  std::vector<uint8_t> bytes(kObjectInfoBytes);
  // The values 1 to 255 repeat and are never zero, so no string field ends by itself and the
  // parser must write the terminators.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 255 + 1);  // never NUL
  auto record = objectInfoFromBytes(bytes);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->fileName[255], '\0');
  EXPECT_EQ(record->keywords[255], '\0');
  // The name reads as 255 characters because the NUL forced at index 255 is its first.
  EXPECT_EQ(objectInfoFileName(*record).size(), 255u);  // no NUL before the last byte
  // Everything else, padding included, is the bytes as they came.
  std::vector<uint8_t> back(kObjectInfoBytes);
  std::memcpy(back.data(), &*record, kObjectInfoBytes);
  // The parser overwrote two bytes with NUL: index 255 of the name at offset 60 and of the
  // keywords at offset 340. Copying those two back means every other byte must match exactly.
  back[60 + 255] = bytes[60 + 255];
  back[340 + 255] = bytes[340 + 255];
  EXPECT_EQ(back, bytes);
  // objectId is read little-endian from the first four bytes. The uint32_t cast on the top byte
  // keeps the shift by 24 from overflowing int.
  EXPECT_EQ(record->objectId, bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);

  // A span of 607 bytes and one of the record size plus one are both refused.
  EXPECT_FALSE(objectInfoFromBytes(std::span(bytes.data(), 607)));
  bytes.push_back(0);
  EXPECT_FALSE(objectInfoFromBytes(bytes));
}

TEST(ObjectInfo, IdentityByHandleOrByName) {
  PtpObjectInfoStruct a{}, b{};
  a.objectId = b.objectId = 7;
  objectInfoSetFileName(a, "A.JPG");
  objectInfoSetFileName(b, "B.JPG");
  // With the same handle, different names still count as the same object.
  EXPECT_TRUE(objectInfoSameObject(a, b));  // the handle decides
  // With no handle, the names decide. A handle on only one side keeps two equal names apart.
  a.objectId = b.objectId = kObjectIdNone;
  EXPECT_FALSE(objectInfoSameObject(a, b));
  objectInfoSetFileName(b, "A.JPG");
  EXPECT_TRUE(objectInfoSameObject(a, b));
  b.objectId = 3;
  EXPECT_FALSE(objectInfoSameObject(a, b));
  EXPECT_EQ(a.fileNameLength, 5);
  // A 300-character name is cut to 255 characters with a NUL after it.
  objectInfoSetFileName(a, std::string(300, 'x'));
  EXPECT_EQ(a.fileNameLength, 255);
  EXPECT_EQ(a.fileName[255], '\0');
}

TEST(ObjectInfo, OrientationOneCountsAsNotSet) {
  PtpObjectInfoStruct r{};
  // Values 0 and 1 both count as not set; 3, 6 and 8 count as set.
  for (auto [value, set] : {std::pair{0, false}, {1, false}, {3, true}, {6, true}, {8, true}}) {
    r.orientation = static_cast<uint8_t>(value);
    EXPECT_EQ(objectInfoOrientationIsSet(r), set) << value;
  }
}

// A capture date against a file's time: within the slack confirms, beyond it contradicts,
// for any 64-bit date and any file time, with no overflow on the way.
TEST(ObjectInfo, CaptureEvidenceHoldsForEveryDateAndFileTime) {
  // Dates at or above 2^63 do not fit int64_t, so these cases check that the difference neither
  // wraps nor overflows. kTop is INT64_MAX plus one, so kTop against INT64_MAX is one second
  // apart.
  constexpr uint64_t kTop = uint64_t(1) << 63;
  // The slack traced: 1766000000 against 1766000002 or 1765999998 confirms, and against 1766000003
  // contradicts, so two seconds either way confirms. A date of 0 gives None whatever the file
  // time.
  struct Case {
    uint64_t date;
    int64_t taken;
    PhotoEvidence want;
  } cases[] = {
      {1766000000, 1766000000, PhotoEvidence::Confirms},
      {1766000000, 1766000002, PhotoEvidence::Confirms},
      {1766000000, 1765999998, PhotoEvidence::Confirms},
      {1766000000, 1766000003, PhotoEvidence::Contradicts},
      {kTop + 5, 1766000000, PhotoEvidence::Contradicts},
      {kTop, 1766000000, PhotoEvidence::Contradicts},
      {UINT64_MAX, INT64_MAX, PhotoEvidence::Contradicts},
      {UINT64_MAX, INT64_MIN, PhotoEvidence::Contradicts},
      {uint64_t(INT64_MAX), -86400, PhotoEvidence::Contradicts},
      {uint64_t(INT64_MAX), INT64_MIN, PhotoEvidence::Contradicts},
      {uint64_t(INT64_MAX), INT64_MAX, PhotoEvidence::Confirms},
      {kTop, INT64_MAX, PhotoEvidence::Confirms},  // one second apart
      {kTop + 1, INT64_MAX, PhotoEvidence::Confirms},  // two
      {kTop + 2, INT64_MAX, PhotoEvidence::Contradicts},  // three seconds apart
      {1, INT64_MIN, PhotoEvidence::Contradicts},
      {0, INT64_MIN, PhotoEvidence::None},  // no date known
  };
  for (const Case& c : cases) {
    PtpObjectInfoStruct r{};
    r.captureDate = c.date;
    EXPECT_EQ(objectInfoCaptureEvidence(r, c.taken), c.want) << c.date << " against " << c.taken;
  }
}
