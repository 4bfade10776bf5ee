// Display bytes and whole objects: cache first, the device otherwise, and what is kept.
#include <chrono>

#include "ptp/base/filetypes.h"
#include "ptp/cache/cache_save_queue.h"
#include "tests/ptp/cache/fetch_fixture.h"

using devsim::Bytes;

namespace {
// Stands for a record with no handle: the raw case below then puts the JPEG on the simulator as a
// named file and expects the request by name (249) instead of 177.
constexpr uint32_t kNoHandle = 0xFFFFFFFF;

// Fills n bytes with i*13+seed, wrapping at 256, so seed 1 gives 1, 14, 27 and so on; a different
// seed or length gives different content, which lets each test tell which copy a call returned.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + seed);
  return b;
}
// Converts simulator bytes into the vector type that the cache and fetch calls take and return, so
// results compare with ==.
std::vector<uint8_t> vec(const Bytes& b) { return {b.begin(), b.end()}; }
}  // namespace

// The object and an edited JPEG are both cached; whichever way the preference flag is set, display
// data comes from the edit and the device is never asked.
TEST_F(FetchTest, ModifiedJpegWinsOverEverythingElse) {
  PtpObjectInfoStruct r = record(9, "IMG_0009.CR2", kFormatCr2, 4000);
  sim->addObject(9, pattern(4000, 1));
  const Bytes edited = pattern(300, 2);
  ASSERT_TRUE(cacheStoreObject(r, vec(pattern(4000, 1))));
  ASSERT_EQ(cacheStoreModifiedJpeg(r, vec(edited)), 1);
  for (bool prefer : {true, false}) {
    std::vector<uint8_t> data;
    // Starts at 7 so that the check below shows the call wrote 0 rather than leaving the value
    // alone.
    uint8_t downloaded = 7;
    ASSERT_EQ(fetchDisplayImageData(&r, data, 0, &downloaded, prefer), PTP_RC_OK);
    EXPECT_EQ(data, vec(edited));
    EXPECT_EQ(downloaded, 0);
  }
  EXPECT_EQ(requests(177), 0u);
}

// A raw object's embedded JPEG comes by 177 (with a handle) or 249 (by name), is kept as
// ".ext.jpg", and the next call finds it there without asking the device.
TEST_F(FetchTest, RawExtractFetchedOnceThenFromCache) {
  struct Case {
    uint32_t handle;
    const char* name;
    uint8_t opcode;
  };
  // The seed is uint8_t(c.handle): 9 for the first case, and 255 for kNoHandle once it is cut to a
  // byte.
  for (const Case& c : {Case{9, "IMG_0009.CR2", 177}, Case{kNoHandle, "DSC_0010.CR2", 249}}) {
    const Bytes jpeg = pattern(2000, uint8_t(c.handle));
    if (c.handle == kNoHandle) sim->addFile(c.name, jpeg);
    else sim->addObject(c.handle, jpeg);
    PtpObjectInfoStruct r = record(c.handle, c.name, kFormatCr2, 9000);
    std::vector<uint8_t> data;
    uint8_t downloaded = 0;
    ASSERT_EQ(fetchDisplayImageData(&r, data, 0, &downloaded, true), PTP_RC_OK) << c.name;
    EXPECT_EQ(data, vec(jpeg));
    EXPECT_EQ(downloaded, 1);
    EXPECT_EQ(requests(c.opcode), 1u);
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));  // saved on the save queue
    ASSERT_TRUE(cacheExtractedJpegPath(r)) << c.name;

    data.clear();
    // The same call again: the request count staying at 1 and downloaded being 0 show that the
    // kept ".ext.jpg" answered.
    ASSERT_EQ(fetchDisplayImageData(&r, data, 0, &downloaded, true), PTP_RC_OK);
    EXPECT_EQ(data, vec(jpeg));
    EXPECT_EQ(downloaded, 0);
    EXPECT_EQ(requests(c.opcode), 1u);
    // The path form of the fetch must also resolve to the kept extract rather than download again.
    EXPECT_EQ(fetchDisplayImagePath(&r, true, 0, nullptr, &downloaded), cacheExtractedJpegPath(r));
  }
}

TEST_F(FetchTest, WholeObjectDownloadedOnceThenFromCache) {
  const Bytes object = pattern(5000, 3);
  sim->addObject(4, object);
  PtpObjectInfoStruct r = record(4, "IMG_0004.JPG", kFormatJpeg, 5000);
  std::vector<uint8_t> data;
  uint8_t downloaded = 0;
  ASSERT_EQ(fetchDisplayImageData(&r, data, 0, &downloaded, true), PTP_RC_OK);  // not raw: the object
  EXPECT_EQ(data, vec(object));
  EXPECT_EQ(downloaded, 1);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));  // saved on the save queue
  EXPECT_TRUE(cacheObjectPath(r));
  // The device now holds other bytes, so data still equal to the first pattern can only have come
  // from the cache.
  sim->addObject(4, pattern(5000, 9));  // the device's copy changes; the cache answers
  ASSERT_EQ(fetchDisplayImageData(&r, data, 0, &downloaded, false), PTP_RC_OK);
  EXPECT_EQ(data, vec(object));
  EXPECT_EQ(downloaded, 0);

  // fetchObjectData reads the same cached file; version 1 of the path does too.
  ASSERT_EQ(fetchObjectData(&r, data), PTP_RC_OK);
  EXPECT_EQ(data, vec(object));
  PtpResponseCode rc = 0;
  // The last argument selects version 1 of the path lookup; it returns the cached object's path
  // and reports PTP_RC_OK.
  EXPECT_EQ(fetchImagePath(&r, &rc, &downloaded, 1), cacheObjectPath(r));
  EXPECT_EQ(rc, PTP_RC_OK);
}

TEST_F(FetchTest, ObjectDataByGetObjectIsCachedAndTheSizeCapTouchesNothing) {
  const Bytes object = pattern(3000, 5);
  sim->addObject(5, object);
  PtpObjectInfoStruct r = record(5, "IMG_0005.JPG", kFormatJpeg, 3000);
  std::vector<uint8_t> data;
  ASSERT_EQ(fetchObjectData(&r, data), PTP_RC_OK);
  EXPECT_EQ(data, vec(object));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));  // saved on the save queue
  EXPECT_TRUE(cacheObjectPath(r));

  const auto before = files();
  const size_t framesBefore = sim->receivedCount();
  // A size that fetchObjectData refuses before it touches anything: no new files and no new frames
  // sent to the simulator.
  PtpObjectInfoStruct big = record(6, "IMG_0006.JPG", kFormatJpeg, 5120001);
  // Filled beforehand so that the test shows a refusal empties the output.
  data.assign(3, 1);
  EXPECT_EQ(fetchObjectData(&big, data), ERROR_TOO_LARGE);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(files(), before);
  EXPECT_EQ(sim->receivedCount(), framesBefore);
  EXPECT_EQ(fetchObjectData(nullptr, data), ERROR_INVALID_INPUT);
}

// Device failures pass through and keep nothing; a relay-only fetch hands the bytes on
// to the device's peer, so nothing comes back and nothing is stored either.
TEST_F(FetchTest, NothingIsStoredUnlessBytesCameBack) {
  PtpObjectInfoStruct missing = record(77, "IMG_0077.CR2", kFormatCr2, 100);
  std::vector<uint8_t> data;
  // Set to 5 so that the test shows a failed fetch resets it to 0.
  uint8_t downloaded = 5;
  EXPECT_NE(fetchDisplayImageData(&missing, data, 0, &downloaded, true), PTP_RC_OK);
  EXPECT_NE(fetchDisplayImageData(&missing, data, 0, &downloaded, false), PTP_RC_OK);
  EXPECT_EQ(downloaded, 0);
  EXPECT_NE(fetchObjectData(&missing, data), PTP_RC_OK);
  PtpResponseCode rc = PTP_RC_OK;
  EXPECT_FALSE(fetchImagePath(&missing, &rc, &downloaded, 2));
  EXPECT_NE(rc, PTP_RC_OK);

  sim->addObject(8, pattern(100, 8));
  PtpObjectInfoStruct relayed = record(8, "IMG_0008.JPG", kFormatJpeg, 100);
  // In relay-only mode the bytes go to the peer, so the output stays empty while downloaded is 1,
  // and no cache entry is made.
  ASSERT_EQ(fetchDisplayImageData(&relayed, data, RelayModeRelayOnly, &downloaded, false), PTP_RC_OK);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(downloaded, 1);
  EXPECT_FALSE(cacheObjectPath(relayed));
  EXPECT_FALSE(cacheObjectPath(missing));
  EXPECT_FALSE(cacheExtractedJpegPath(missing));
}

TEST_F(FetchTest, UnusableRecordsAreRefused) {
  std::vector<uint8_t> data;
  uint8_t downloaded = 0;
  // A record with no name and no handle: every entry point must answer ERROR_INVALID_INPUT without
  // sending any of the requests counted at the end.
  PtpObjectInfoStruct nameless = record(kNoHandle, "", kFormatJpeg, 10);
  EXPECT_EQ(fetchDisplayImageData(&nameless, data, 0, &downloaded, false), ERROR_INVALID_INPUT);
  EXPECT_EQ(fetchDisplayImageData(nullptr, data, 0, &downloaded, false), ERROR_INVALID_INPUT);
  EXPECT_EQ(fetchDisplayImageData(&nameless, data, 0, nullptr, false), ERROR_INVALID_INPUT);
  EXPECT_EQ(fetchObjectInfo(&nameless, false), ERROR_INVALID_INPUT);
  EXPECT_EQ(fetchThumbnail(&nameless, data, 0), ERROR_INVALID_INPUT);
  EXPECT_EQ(fetchRelayDisplayData(false, &nameless), ERROR_INVALID_INPUT);
  EXPECT_EQ(requests(242) + requests(249) + requests(248), 0u);
}
