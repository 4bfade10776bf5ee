// The photos in a session's queued messages, as the quit counts them: a whole photo once,
// an object in chunks once (at the chunk that completes it by the record queued before it),
// in either chunk form, and nothing for what cannot complete.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "share/share_photo_count.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/simulator.h"

namespace share_photo_count_test {

using devsim::Bytes;

// Builds a relay 177 record for object 2; bytes sets the record's length, so a value below
// kObjectInfoBytes gives a record too short to use.
Bytes chunkRecord(uint32_t size, uint32_t offset, size_t bytes = kObjectInfoBytes) {
  PtpObjectInfoStruct r{};
  r.objectId = 2;
  r.objectCompressedSize = size;
  r.sequenceNumber = offset;
  objectInfoSetFileName(r, "CHUNKED.JPG");
  Bytes record(bytes);
  std::memcpy(record.data(), &r, std::min(bytes, kObjectInfoBytes));
  return devsim::makeFrame(15, devsim::makeRelayBody(177, record));
}
// Each chunk form carries n bytes; the whole photo and the thumbnail carry 100 bytes each.
Bytes ptpChunk(size_t n) { return devsim::makeFrame(10, devsim::makeContainer(2, 0x101B, 1, Bytes(n, 0x11))); }
Bytes canonChunk(size_t n) { return devsim::makeFrame(10, devsim::makeContainer(2, 0x912C, 1, Bytes(n, 0x11))); }
Bytes replyChunk(size_t n) { return devsim::makeControlReply(2, 65, 0x2001, Bytes(n, 0x11)); }
Bytes byNameChunk(size_t n) { return devsim::makeControlReply(2, 248, 0x2001, Bytes(n, 0x11)); }
Bytes wholePhoto() { return devsim::makeFrame(10, devsim::makeContainer(2, 0x1009, 1, Bytes(100, 0x22))); }
Bytes thumbnail() { return devsim::makeFrame(10, devsim::makeContainer(2, 0x100A, 1, Bytes(100, 0x22))); }

// One counter sees the whole queue in order, since a chunk is placed by the record queued before
// it; each message for which it returns true counts one photo.
size_t photosIn(const std::vector<Bytes>& queued) {
  SharePhotoCounter counts;
  size_t n = 0;
  for (const Bytes& m : queued) n += counts(m) ? 1 : 0;
  return n;
}

TEST(SharePhotoCount, EachPhotoOnceInAnyFormAndNothingThatCannotComplete) {
  struct Case {
    const char* what;
    std::vector<Bytes> queued;
    size_t photos;
  };
  // With records of 200 bytes, chunks of 100 at offsets 0 and 100 complete at the second chunk, so
  // each pair counts once; a lone chunk with no record before it counts one, and a record of 40
  // bytes or a size of 0xFFFFFFF0 counts none.
  const std::vector<Case> cases = {
      {"a whole photo and a thumbnail", {wholePhoto(), thumbnail()}, 1},
      {"two GetPartialObject chunks", {chunkRecord(200, 0), ptpChunk(100), chunkRecord(200, 100), ptpChunk(100)}, 1},
      {"two Canon chunks", {chunkRecord(200, 0), canonChunk(100), chunkRecord(200, 100), canonChunk(100)}, 1},
      {"two opcode 65 chunks", {chunkRecord(200, 0), replyChunk(100), chunkRecord(200, 100), replyChunk(100)}, 1},
      {"two by-name chunks", {chunkRecord(200, 0), byNameChunk(100), chunkRecord(200, 100), byNameChunk(100)}, 1},
      {"a whole photo, then one in chunks",
       {wholePhoto(), chunkRecord(200, 0), replyChunk(100), chunkRecord(200, 100), replyChunk(100)}, 2},
      {"one chunk of two", {chunkRecord(200, 0), replyChunk(100)}, 0},
      {"the last chunk, its record read already", {replyChunk(100)}, 1},
      {"a chunk after a record too short to use", {chunkRecord(100, 0, 40), replyChunk(100)}, 0},
      {"an object larger than any kept", {chunkRecord(0xFFFFFFF0u, 0), replyChunk(100)}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(photosIn(c.queued), c.photos) << c.what;
}

}  // namespace share_photo_count_test
