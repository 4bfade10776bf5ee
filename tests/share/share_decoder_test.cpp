// Decoding of unsolicited device messages, one frame at a time, into cache files and
// notifications: every message kind, chunk assembly and its breaks, size caps, device
// names, and messages whose lengths do not hold.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/object_info_wrapper.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/bytes.h"
#include "ptp/base/filetypes.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/link/mailbox.h"
#include "share/share_decoder.h"
#include "share/watermark_settings.h"
#include "tests/ptp/vendors/vendors_frames.h"
#include "tests/share/share_event_log.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/simulator.h"

namespace {

using devsim::Bytes;

Bytes bytesOf(const std::vector<uint8_t>& v) { return Bytes(v.begin(), v.end()); }

// Byte i is seed + 7·i, kept to its low eight bits, so pattern(3, 1) is {1, 8, 15}; different
// seeds give different contents, so a compare shows when bytes of one object end up in another.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// The offset goes into sequenceNumber, which is where partial-object records carry a chunk's
// offset, and captureDate is set to a fixed nonzero value so a record can be told apart by its
// date.
PtpObjectInfoStruct makeRecord(uint32_t id, const std::string& name, uint32_t size = 0, uint32_t offset = 0,
                               uint16_t format = 0) {
  PtpObjectInfoStruct r{};
  r.objectId = id;
  r.objectFormat = format;
  r.objectCompressedSize = size;
  r.sequenceNumber = offset;
  r.captureDate = 1700000000;
  objectInfoSetFileName(r, name);
  return r;
}

// Copies the first kObjectInfoBytes bytes of the struct as they are laid out in memory; this is
// the record body the decoder reads from relay messages 176 and 177.
Bytes recordBytes(const PtpObjectInfoStruct& r) {
  Bytes b(kObjectInfoBytes);
  std::memcpy(b.data(), &r, kObjectInfoBytes);
  return b;
}

// Each helper wraps a payload the way the device side does: a relay body in frame type 15, a
// container of type 2 with transaction 7 in frame type 10, a control request, or a control reply
// whose result defaults to the PTP OK code 0x2001.
Bytes relay(uint8_t code, const Bytes& payload) { return devsim::makeFrame(15, devsim::makeRelayBody(code, payload)); }
Bytes ptp(uint16_t code, const Bytes& payload) { return devsim::makeFrame(10, devsim::makeContainer(2, code, 7, payload)); }
Bytes control(uint8_t opcode, const Bytes& payload) { return devsim::makeControlRequest(opcode, payload); }
Bytes response(uint8_t opcode, const Bytes& payload, uint16_t result = 0x2001) {
  return devsim::makeControlReply(2, opcode, result, payload);
}

// Copies the bytes into a QByteArray so they can be compared with posted image data and with file
// contents.
QByteArray qbytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// Each test gets a new temporary folder with cache and save subfolders, a freshly loaded cache and
// share mode Generation2; TearDown undoes the cache and the mode.
class ShareDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(cacheDir());
    QDir().mkpath(saveDir());
    // cacheLoad returns 1 on success; without it, nothing the decoder stores would land in this
    // test's folders.
    ASSERT_EQ(cacheLoad(cacheDir().toUtf8().constData(), saveDir().toUtf8().constData()), 1);
    shareSetMode(ShareModeGeneration2);
  }
  void TearDown() override {
    // Queued saves run after the posts, so they are allowed up to 60 seconds to finish before the
    // cache is cleared.
    EXPECT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
    cacheClear();
    shareSetMode(ShareModeNone);
  }

  QString cacheDir() const { return dir.path() + "/cache"; }
  QString saveDir() const { return dir.path() + "/save"; }

  // The decoder handles the whole frame during this call, so its state and the event log can be
  // checked right after.
  void feed(const Bytes& frame) { decoder.handleFrame(std::span<const uint8_t>(frame.data(), frame.size())); }
  // Sends the relay 177 record that announces the object size and the offset of the next chunk; a
  // chunk message is only placed by the record that comes before it.
  void partialInfo(uint32_t id, uint32_t size, uint32_t offset, const std::string& name = "P.JPG") {
    feed(relay(177, recordBytes(makeRecord(id, name, size, offset))));
  }

  // What was posted so far (the decoder runs on this thread).
  std::vector<std::shared_ptr<PtpImageData>> postedImages() const {
    // settle is called before the log is read so that every event posted so far is in it.
    ShareEventLog::settle();
    return log.images();
  }
  std::vector<std::shared_ptr<PtpImageData>> postedThumbnails() const {
    ShareEventLog::settle();
    return log.thumbnails();
  }
  std::vector<LiveViewImageEvent> postedFrames() const {
    ShareEventLog::settle();
    return log.of<LiveViewImageEvent>();
  }
  std::vector<ClientCanSaveUpdatedEvent> postedCanSave() const {
    ShareEventLog::settle();
    return log.of<ClientCanSaveUpdatedEvent>();
  }
  size_t defaultsUpdates() const {
    ShareEventLog::settle();
    return log.of<UserDefaultsUpdatedEvent>().size();
  }
  // The save folder once the queued saves are done (they follow the posts).
  QByteArray fileBytes(const QString& path) const {
    // Returns an empty array when the file cannot be opened, so a missing file fails any compare
    // with nonempty bytes.
    EXPECT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  // Filled by the decoder's first hook, one entry for each message it reports to the user.
  std::vector<QString> errors;
  // The second hook is left null; only the error hook is observed.
  ShareDecoder decoder{ShareDecoderHooks{[this](const QString& m) { errors.push_back(m); }, nullptr}};
  ShareEventLog log;
};

}  // namespace

// Calls the four inner parsers directly, checking each length field against the header size and
// against the bytes that actually arrived.
TEST(ShareInnerLayouts, LengthsAreCheckedAgainstTheHeaderAndWhatArrived) {
  struct Case {
    const char* what;
    Bytes inner;
    std::optional<ShareInner> (*parse)(std::span<const uint8_t>);
    bool ok;
    size_t payload;
  };
  // Drops the first five bytes of each built frame, which come before the inner message.
  auto innerOf = [](const Bytes& frame) { return Bytes(frame.begin() + 5, frame.end()); };
  // A 20-byte payload behind a 12-byte header gives a length field of 32, so 33 claims one byte
  // that never arrived and 11 is below the header itself.
  Bytes ptpOk = innerOf(ptp(0x1009, pattern(20, 1)));
  Bytes ptpLong = ptpOk;
  devsim::putU32(ptpLong, 0);  // four bytes more than the length says: ignored
  Bytes ptpClaimsMore = ptpOk;
  ptpClaimsMore[0] = 33;  // one byte more than arrived
  Bytes ptpBelowHeader = ptpOk;
  ptpBelowHeader[0] = 11;
  // The control message carries a 9-byte payload; 15 claims more than arrived and 4 is below the
  // control header.
  Bytes ctlOk = innerOf(control(128, pattern(9, 2)));
  Bytes ctlClaimsMore = ctlOk;
  ctlClaimsMore[0] = 15;
  Bytes ctlUnderflow = ctlOk;
  ctlUnderflow[0] = 4;
  Bytes respOk = innerOf(response(129, {1}));
  Bytes respUnderflow = respOk;
  respUnderflow[0] = 6;
  // In a relay message the length sits at bytes 6 to 9: 6 claims one byte more than the 5 payload
  // bytes, and with all four bytes set to 0xFF the length is the largest 32-bit value, which must
  // fail even though four extra bytes were appended.
  Bytes relayOk = innerOf(relay(178, pattern(5, 3)));
  Bytes relayClaimsMore = relayOk;
  relayClaimsMore[6] = 6;
  Bytes relayHuge = relayOk;
  devsim::putU32(relayHuge, 0);
  relayHuge[6] = relayHuge[7] = relayHuge[8] = relayHuge[9] = 0xFF;
  // Each row gives a parser, whether it must succeed and, on success, the payload size it must
  // report.
  const std::vector<Case> cases = {
      {"ptp", ptpOk, sharePtpInner, true, 20},
      {"ptp with trailing bytes", ptpLong, sharePtpInner, true, 20},
      {"ptp claiming more", ptpClaimsMore, sharePtpInner, false, 0},
      {"ptp length below its header", ptpBelowHeader, sharePtpInner, false, 0},
      {"ptp header cut", Bytes(ptpOk.begin(), ptpOk.begin() + 7), sharePtpInner, false, 0},
      {"control", ctlOk, shareControlInner, true, 9},
      {"control claiming more", ctlClaimsMore, shareControlInner, false, 0},
      {"control length below its header", ctlUnderflow, shareControlInner, false, 0},
      {"control empty", {}, shareControlInner, false, 0},
      {"response", respOk, shareControlResponseInner, true, 1},
      {"response length below its header", respUnderflow, shareControlResponseInner, false, 0},
      {"response header cut", Bytes(respOk.begin(), respOk.begin() + 6), shareControlResponseInner, false, 0},
      {"relay", relayOk, shareRelayInner, true, 5},
      {"relay claiming more", relayClaimsMore, shareRelayInner, false, 0},
      {"relay claiming 4 GiB", relayHuge, shareRelayInner, false, 0},
      {"relay header cut", Bytes(relayOk.begin(), relayOk.begin() + 9), shareRelayInner, false, 0},
  };
  // The payload size is only checked when the parse succeeded as expected, so a wrongly accepted
  // message is reported once, by has_value.
  for (const auto& c : cases) {
    auto m = c.parse(std::span<const uint8_t>(c.inner.data(), c.inner.size()));
    EXPECT_EQ(m.has_value(), c.ok) << c.what;
    if (m && c.ok) {
      EXPECT_EQ(m->payload.size(), c.payload) << c.what;
    }
  }
  // Beyond lengths, the PTP parse must hand back the operation code and a payload that starts at
  // the right byte.
  auto m = sharePtpInner(std::span<const uint8_t>(ptpOk.data(), ptpOk.size()));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->code, 0x1009);
  EXPECT_EQ(m->payload[0], pattern(20, 1)[0]);
}

// Chunk assembly: each case is a series of (object id, announced size, offset, chunk
// length) messages of one kind, and what must be posted.
TEST_F(ShareDecoderTest, ChunksAssembleOnlyInExactSequence) {
  struct Step {
    uint32_t id, size, offset, length;
  };
  struct Case {
    const char* what;
    // Selects how each chunk's bytes are wrapped; steps always send a fresh relay 177 record
    // first.
    int via;  // 0: PTP GetPartialObject, 1: Canon 0x912C, 2: opcode 65, 3: opcode 248
    std::vector<Step> steps;
    std::vector<size_t> posted;  // lengths of the objects posted, in order
  };
  // With n = 1000, a three-chunk object of 3000 bytes completes only when the chunks at offsets 0,
  // 1000 and 2000 arrive in that order.
  const uint32_t n = 1000;
  // Worked rows: "first chunk not below the size" announces 500 and sends 1000 at offset 0, which
  // posts 1000; "last chunk beyond the size" announces 1990 and gets 1000 + 1000, posting 2000;
  // "chunk after completion" sends a third chunk at 2000 with nothing pending, and it posts
  // nothing; "never completed" leaves object 1 at 2000 of 3000, then object 2 of 1005 bytes starts
  // at offset 0 and posts 1005.
  const std::vector<Case> cases = {
      {"three chunks in order", 0, {{1, 3 * n, 0, n}, {1, 3 * n, n, n}, {1, 3 * n, 2 * n, n}}, {3 * n}},
      {"the same by Canon code", 1, {{1, 3 * n, 0, n}, {1, 3 * n, n, n}, {1, 3 * n, 2 * n, n}}, {3 * n}},
      {"the same by opcode 65", 2, {{1, 3 * n, 0, n}, {1, 3 * n, n, n}, {1, 3 * n, 2 * n, n}}, {3 * n}},
      {"out of order", 0, {{1, 3 * n, 0, n}, {1, 3 * n, 2 * n, n}, {1, 3 * n, n, n}}, {}},
      {"overlap loses the object and what follows",
       0,
       {{1, 3 * n, 0, n}, {1, 3 * n, n - 1, n}, {1, 3 * n, 2 * n - 1, n + 1}},
       {}},
      {"gap", 2, {{1, 3 * n, 0, n}, {1, 3 * n, n + 1, n}}, {}},
      {"another object mid-way", 0, {{1, 3 * n, 0, n}, {2, 3 * n, n, n}, {1, 3 * n, 2 * n, n}}, {}},
      {"by name, the handle is not checked", 3, {{1, 2 * n, 0, n}, {2, 2 * n, n, n}}, {2 * n}},
      {"first chunk not below the size", 0, {{1, n / 2, 0, n}}, {n}},
      {"size zero", 2, {{1, 0, 0, n}}, {n}},
      {"last chunk beyond the size is kept", 0, {{1, 2 * n - 10, 0, n}, {1, 2 * n - 10, n, n}}, {2 * n}},
      {"chunk after completion", 0, {{1, 2 * n, 0, n}, {1, 2 * n, n, n}, {1, 2 * n, 2 * n, n}}, {2 * n}},
      {"never completed, next object starts over",
       0,
       {{1, 3 * n, 0, n}, {1, 3 * n, n, n}, {2, n + 5, 0, n}, {2, n + 5, n, 5}},
       {n + 5}},
      {"size above the cap", 0, {{1, uint32_t(kSharePartialObjectMax + 1), 0, n}}, {}},
  };
  // The decoder is not reset between cases; each case opens with an offset-0 chunk, which the
  // expected results rely on to start a fresh object whatever the case before left pending.
  for (const auto& c : cases) {
    log.clear();
    std::vector<Bytes> chunks;
    for (const auto& s : c.steps) {
      partialInfo(s.id, s.size, s.offset);
      // The chunk is seeded by the low byte of its offset, so chunks at different offsets differ.
      Bytes chunk = pattern(s.length, uint8_t(s.offset));
      chunks.push_back(chunk);
      switch (c.via) {
        case 0:
          feed(ptp(0x101B, chunk));
          break;
        case 1:
          feed(ptp(0x912C, chunk));
          break;
        case 2:
          feed(response(65, chunk));
          break;
        default:
          feed(response(248, chunk, 0x2019));  // the result is not looked at
          break;
      }
    }
    auto images = postedImages();
    ASSERT_EQ(images.size(), c.posted.size()) << c.what;
    // Only the lengths of the posted objects are compared here; contents are checked in the next
    // test.
    for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(size_t(images[i]->getImageData().size()), c.posted[i]) << c.what;
    // Once something was posted, no bytes may stay pending, or they would be prepended to the next
    // object.
    if (!c.posted.empty()) {
      EXPECT_FALSE(decoder.hasPartialObjectData()) << c.what;
    }
  }
}

// An object of 500 bytes arrives as 300 bytes at offset 0 and then 200 bytes at offset 300.
TEST_F(ShareDecoderTest, ACompletedObjectIsPostedWholeWithItsRecordAndStoredInTheSaveFolder) {
  Bytes a = pattern(300, 1), b = pattern(200, 2);
  partialInfo(42, 500, 0, "IMG_0042.JPG");
  feed(ptp(0x101B, a));
  EXPECT_TRUE(decoder.hasPartialObjectData());
  // After the first chunk, the decoder holds 300 of the 500 bytes and has posted nothing.
  EXPECT_EQ(decoder.partialObjectLength(), 300);
  partialInfo(42, 500, 300, "IMG_0042.JPG");
  feed(ptp(0x101B, b));
  EXPECT_FALSE(decoder.hasPartialObjectData());
  auto images = postedImages();
  ASSERT_EQ(images.size(), 1u);
  Bytes whole = a;
  whole.insert(whole.end(), b.begin(), b.end());
  EXPECT_EQ(images[0]->getImageData(), qbytes(whole));
  EXPECT_EQ(images[0]->getObjectInfo()->fileName(), QStringLiteral("IMG_0042.JPG"));
  EXPECT_EQ(images[0]->getObjectInfo()->objectFormat(), kFormatJpeg);  // from the name
  EXPECT_EQ(fileBytes(saveDir() + "/IMG_0042.JPG"), qbytes(whole));
  // The record goes to the cache folder under the object's name with ".obj" added, beside the
  // saved bytes.
  EXPECT_TRUE(QFile::exists(cacheDir() + "/IMG_0042.JPG.obj"));
}

// A relay 177 record that is too short to use drops the chunk bytes already held, and chunks that
// follow it are not placed until a full record arrives.
TEST_F(ShareDecoderTest, AnUnusablePartialRecordHoldsBackChunksUntilTheNextOne) {
  partialInfo(1, 2000, 0);
  feed(ptp(0x101B, pattern(1000, 1)));
  Bytes cut = recordBytes(makeRecord(1, "P.JPG", 1000, 0));
  // Cut below the full record length, so the decoder cannot take size and offset from it.
  cut.resize(607);
  feed(relay(177, cut));
  EXPECT_FALSE(decoder.hasPartialObjectData());
  feed(ptp(0x101B, pattern(1000, 1)));  // would otherwise complete a 1000-byte object
  EXPECT_TRUE(postedImages().empty());
  // A complete record for object 3 announcing 10 bytes makes the next 10-byte chunk post again.
  partialInfo(3, 10, 0);
  feed(ptp(0x101B, pattern(10, 1)));
  EXPECT_EQ(postedImages().size(), 1u);
}

// Whole objects come as a relay 176 record and then a 0x1009 reply; a reply of exactly
// kShareWholeObjectMax bytes is posted, and one byte more is dropped.
TEST_F(ShareDecoderTest, WholeObjectsUpToTheLimitArePostedAndStored) {
  feed(relay(176, recordBytes(makeRecord(7, "BIG.JPG"))));
  Bytes limit(kShareWholeObjectMax, 0x5A);
  feed(ptp(0x1009, limit));
  Bytes over(kShareWholeObjectMax + 1, 0x5B);
  feed(ptp(0x1009, over));
  auto images = postedImages();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->getImageData().size(), qsizetype(kShareWholeObjectMax));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
  // The saved file is named after the record, BIG.JPG, and has the full length.
  EXPECT_EQ(QFileInfo(saveDir() + "/BIG.JPG").size(), qint64(kShareWholeObjectMax));
}

// Each thumbnail is attached to the record of the last relay 176 message, here object 9, and
// cached under its name with ".thumb" added.
TEST_F(ShareDecoderTest, ThumbnailsOfEveryKindAreFiledUnderTheCurrentObject) {
  feed(relay(176, recordBytes(makeRecord(9, "T.JPG"))));
  Bytes thumb = bytesOf(vendorstest::jpeg(60));
  feed(ptp(0x100A, thumb));
  auto t = postedThumbnails();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->getImageData(), qbytes(thumb));
  EXPECT_EQ(t[0]->getObjectInfo()->objectId(), 9u);
  EXPECT_EQ(fileBytes(cacheDir() + "/T.JPG.thumb"), qbytes(thumb));

  // Canon GetThumbEx: the JPEG is cut out and the orientation entry read.
  Bytes canon = {'I', 'I', 0x2A, 0x00, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 0x03, 0x00, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  canon.insert(canon.end(), thumb.begin(), thumb.end());
  feed(ptp(0x910A, canon));
  t = postedThumbnails();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1]->getImageData(), qbytes(thumb));
  EXPECT_EQ(t[1]->getObjectInfo()->orientation(), 6);
  PtpObjectInfoStruct cached{};
  // cacheGetRecord returns 1 when it finds an entry for the probe record, filled into cached.
  ASSERT_EQ(cacheGetRecord(makeRecord(9, "T.JPG"), &cached), 1);
  EXPECT_EQ(cached.orientation, 6);

  // No JPEG in a GetThumbEx reply: the user is told, nothing is posted.
  feed(ptp(0x910A, pattern(50, 0)));
  // Exactly one message reaches the error hook, and the thumbnail count stays at two.
  EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("Failed to extract thumbnail.")});
  EXPECT_EQ(postedThumbnails().size(), 2u);

  // By name: orientation byte, then the thumbnail; just the byte is an empty thumbnail;
  // not even the byte is nothing.
  Bytes byName = {3};
  byName.insert(byName.end(), thumb.begin(), thumb.end());
  feed(response(242, byName));
  feed(response(242, {8}));
  feed(response(242, {}));
  t = postedThumbnails();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[2]->getImageData(), qbytes(thumb));
  EXPECT_EQ(t[2]->getObjectInfo()->orientation(), 3);
  EXPECT_TRUE(t[3]->getImageData().isEmpty());
  EXPECT_EQ(t[3]->getObjectInfo()->orientation(), 8);
  // The by-name reply with only the byte 8 also sets the orientation of the decoder's current
  // record.
  EXPECT_EQ(decoder.lastObjectInfo().orientation, 8);
}

// For a RAW object, each extracted JPEG is named after the previous extracted one plus ".ext.jpg",
// so the second becomes "IMG_1.CR2.ext.jpg.ext.jpg"; control 177 and replies 249 and 113 all carry
// such JPEGs.
TEST_F(ShareDecoderTest, ExtractedJpegsOfARawObjectGoBesideItEachUnderItsOwnName) {
  feed(relay(176, recordBytes(makeRecord(11, "IMG_1.CR2"))));
  EXPECT_EQ(decoder.lastObjectInfo().objectFormat, kFormatCr2);
  Bytes first = bytesOf(vendorstest::jpeg(80)), second = bytesOf(vendorstest::jpeg(90, 0x22));
  feed(control(177, first));
  feed(response(249, second));
  auto images = postedImages();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->getObjectInfo()->fileName(), QStringLiteral("IMG_1.CR2.ext.jpg"));
  EXPECT_EQ(images[1]->getObjectInfo()->fileName(), QStringLiteral("IMG_1.CR2.ext.jpg.ext.jpg"));
  EXPECT_EQ(fileBytes(saveDir() + "/IMG_1.CR2.ext.jpg"), qbytes(first));
  EXPECT_EQ(fileBytes(saveDir() + "/IMG_1.CR2.ext.jpg.ext.jpg"), qbytes(second));

  // A name with no room left keeps the suffix; the name is cut at a character boundary.
  std::string longName = std::string(242, 'a') + "\xC3\xA4\xC3\xA4\xC3\xA4.NEF";
  feed(relay(176, recordBytes(makeRecord(12, longName))));
  feed(response(113, first));
  images = postedImages();
  ASSERT_EQ(images.size(), 3u);
  QString name = images[2]->getObjectInfo()->fileName();
  EXPECT_TRUE(name.endsWith(QStringLiteral(".ext.jpg")));
  EXPECT_LE(name.toUtf8().size(), 255);
  EXPECT_FALSE(name.contains(QChar::ReplacementCharacter));

  // Once the name cannot grow any more, a further JPEG would be filed as the one before:
  // it is dropped, and the one before keeps its bytes.
  feed(relay(176, recordBytes(makeRecord(14, std::string(244, 'b') + ".NEF"))));
  feed(control(177, first));
  EXPECT_EQ(postedImages().back()->getObjectInfo()->fileName().size(), 255);
  feed(control(177, second));
  EXPECT_EQ(postedImages().size(), 4u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
  // Only one saved file contains "bbbb", which shows the second JPEG did not add a file or replace
  // the first.
  const QStringList saved = QDir(saveDir()).entryList(QDir::Files).filter(QStringLiteral("bbbb"));
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(fileBytes(saveDir() + "/" + saved[0]), qbytes(first));

  // A JPEG object keeps its name.
  feed(relay(176, recordBytes(makeRecord(13, "J.JPG"))));
  // With a JPEG object, an extracted JPEG is posted under the object's own name.
  feed(control(249, first));
  EXPECT_EQ(postedImages().back()->getObjectInfo()->fileName(), QStringLiteral("J.JPG"));
}

// Each posted frame carries a camera number taken from the message kind; of the six messages fed,
// the zero-filled 0x9203 reply and the 100-byte 0x9153 reply post nothing, leaving four frames in
// feed order.
TEST_F(ShareDecoderTest, LiveViewFramesCarryTheirCameraAndBadOnesAreDropped) {
  Bytes fuji = bytesOf(vendorstest::jpeg(100));
  feed(response(136, fuji));
  // 64 bytes come before the JPEG; the posted data is the JPEG alone, so the leading bytes are cut
  // off.
  Bytes nikon(64, 0);
  Bytes j = bytesOf(vendorstest::jpeg(1200));
  nikon.insert(nikon.end(), j.begin(), j.end());
  feed(ptp(0x9203, nikon));
  feed(ptp(0x9428, nikon));
  feed(ptp(0x9203, Bytes(1500, 0)));  // no JPEG
  Bytes canon = bytesOf(vendorstest::liveViewReply(8, vendorstest::jpeg(300), {}));
  feed(ptp(0x9153, canon));
  feed(ptp(0x9153, Bytes(100, 0)));  // short
  auto frames = postedFrames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].camera, 12);
  EXPECT_EQ(frames[0].data, qbytes(fuji));
  EXPECT_EQ(frames[1].camera, 15);
  EXPECT_EQ(frames[1].data, qbytes(j));
  EXPECT_EQ(frames[2].camera, 15);
  EXPECT_EQ(frames[3].camera, 13);
  EXPECT_FALSE(frames[3].data.isEmpty());
}

// A nonzero first byte posts canSave true and zero posts false; bytes after the first are not
// looked at, and an empty payload posts nothing.
TEST_F(ShareDecoderTest, SavePermissionFollowsTheFirstByte) {
  feed(response(129, {1, 0}));
  feed(response(129, {0}));
  feed(response(129, {}));
  auto p = postedCanSave();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(p[0].canSave);
  EXPECT_FALSE(p[1].canSave);
}

TEST_F(ShareDecoderTest, WatermarkSettingsLandInTheDefaults) {
  auto& defaults = UserDefaults::standardUserDefaults();
  auto record = [](uint8_t show, uint8_t location, uint8_t size, const std::string& text) {
    // The record is zero-filled, with show, location and size at bytes 4, 5 and 6 and the text
    // from byte 7, copied up to kWatermarkTextBytes bytes.
    Bytes r(kWatermarkRecordBytes, 0);
    r[4] = show, r[5] = location, r[6] = size;
    std::memcpy(r.data() + 7, text.data(), std::min(text.size(), kWatermarkTextBytes));
    return r;
  };
  feed(control(128, record(1, 2, 3, "Studio \xC3\x84")));
  EXPECT_TRUE(defaults.boolForKey(kDefaultsShowWatermark));
  EXPECT_EQ(defaults.integerForKey(kDefaultsWatermarkLocation), 2);
  EXPECT_EQ(defaults.integerForKey(kDefaultsWatermarkSize), 3);
  // The stored text is the record's text behind a fixed prefix.
  EXPECT_EQ(defaults.stringForKey(kDefaultsWatermarkText), QString::fromUtf8("\xC2\xA9 Studio \xC3\x84"));
  // Each accepted record posts one defaults update.
  EXPECT_EQ(defaultsUpdates(), 1u);

  // Invalid UTF-8 (also a sequence cut by the end of the field): the text stays.
  for (const std::string& bad : {std::string("ab\xFF"), std::string(127, 'x') + "\xC3"}) {
    feed(response(128, record(0, 4, 5, bad)));
    EXPECT_FALSE(defaults.boolForKey(kDefaultsShowWatermark));
    EXPECT_EQ(defaults.integerForKey(kDefaultsWatermarkLocation), 4);
    EXPECT_EQ(defaults.stringForKey(kDefaultsWatermarkText), QString::fromUtf8("\xC2\xA9 Studio \xC3\x84"));
  }
  EXPECT_EQ(defaultsUpdates(), 3u);

  // 128 text bytes without a NUL end at the field; a cut record changes nothing.
  feed(control(128, record(1, 1, 1, std::string(128, 'w'))));
  EXPECT_EQ(defaults.stringForKey(kDefaultsWatermarkText), QString::fromUtf8("\xC2\xA9 ") + QString(128, 'w'));
  Bytes cut = record(0, 9, 9, "cut");
  cut.resize(kWatermarkRecordBytes - 1);
  feed(control(128, cut));
  EXPECT_EQ(defaults.integerForKey(kDefaultsWatermarkLocation), 1);
  EXPECT_EQ(defaultsUpdates(), 4u);
}

TEST_F(ShareDecoderTest, ObjectRecordsAreCompletedWidenedAndStored) {
  // Generation 1: the packed layout is widened; fields after the gaps land in place.
  shareSetMode(ShareModeGeneration1);
  // In the 584-byte Generation1 layout the id is at byte 0, the compressed size at 8, the
  // thumbnail size at 14, associationDesc at 44, the name at 52 and the capture date at 312; each
  // must land in its own field of the widened record.
  Bytes g1(584, 0);
  bytesPutU32(g1.data() + 0, 77);
  bytesPutU32(g1.data() + 8, 12345);  // objectCompressedSize
  bytesPutU32(g1.data() + 14, 999);   // thumbCompressedSize
  bytesPutU32(g1.data() + 44, 5);     // associationDesc
  std::memcpy(g1.data() + 52, "DSC_0077.NEF", 12);
  bytesPutU32(g1.data() + 312, 1700000000);
  feed(relay(176, g1));
  const PtpObjectInfoStruct& r = decoder.lastObjectInfo();
  EXPECT_EQ(r.objectId, 77u);
  EXPECT_EQ(r.objectCompressedSize, 12345u);
  EXPECT_EQ(r.thumbCompressedSize, 999u);
  EXPECT_EQ(r.associationDesc, 5u);
  EXPECT_STREQ(r.fileName, "DSC_0077.NEF");
  // The format is derived from the ".NEF" name, since the packed record leaves it zero.
  EXPECT_EQ(r.objectFormat, kFormatNef);
  EXPECT_EQ(r.captureDate, 1700000000u);
  EXPECT_TRUE(QFile::exists(cacheDir() + "/DSC_0077.NEF.obj"));

  // Generation 2, short: the missing tail is zero, not the previous object's.
  shareSetMode(ShareModeGeneration2);
  Bytes shortRecord = recordBytes(makeRecord(78, "S.JPG", 55));
  // Cut to 100 bytes, the record keeps id and name but not the capture date, which must read 0
  // rather than the 1700000000 of the record before.
  shortRecord.resize(100);
  feed(relay(176, shortRecord));
  EXPECT_EQ(decoder.lastObjectInfo().objectId, 78u);
  EXPECT_EQ(decoder.lastObjectInfo().captureDate, 0u);
  EXPECT_STREQ(decoder.lastObjectInfo().fileName, "S.JPG");

  // A name filling the whole field is cut at its last byte.
  Bytes unterminated = recordBytes(makeRecord(79, "X"));
  // Every byte of the name field is 'n', with no NUL anywhere in it.
  std::memset(unterminated.data() + offsetof(PtpObjectInfoStruct, fileName), 'n', kObjectNameBytes);
  feed(relay(176, unterminated));
  // The decoder keeps kObjectNameBytes - 1 bytes, so the stored name always ends inside the field.
  EXPECT_EQ(std::strlen(decoder.lastObjectInfo().fileName), kObjectNameBytes - 1);
}

// A device's record that carries the bytes of the cache's mark picks nothing: whole or in
// chunks, its photo is filed as the device's record names it, opens as itself, and takes
// no earlier photo's file or entry.
TEST_F(ShareDecoderTest, ADevicesRecordCarryingTheCachesMarkIsFiledAndOpensAsItsOwnPhoto) {
  constexpr uint32_t kSize = 300;
  // Records with the same name, size and a zero date differ only in their handle and bytes, so the
  // cache has to file each under its own name: the second goes to X_2.JPG.
  auto undated = [&](uint32_t handle) {
    PtpObjectInfoStruct r = makeRecord(handle, "X.JPG", kSize);
    r.captureDate = 0;  // records that cannot tell the photos apart: only their bytes do
    return r;
  };
  // Sends the record and object either as a 177 record with one chunk at offset 0 or as a 176
  // record with a whole 0x1009 reply, then waits for the save.
  auto push = [&](PtpObjectInfoStruct r, const Bytes& object, bool inChunks) {
    if (inChunks) {
      r.sequenceNumber = 0;
      feed(relay(177, recordBytes(r)));
      feed(ptp(0x101B, object));
    } else {
      feed(relay(176, recordBytes(r)));
      feed(ptp(0x1009, object));
    }
    EXPECT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
  };
  const Bytes a = pattern(kSize, 1), b = pattern(kSize, 2);
  push(undated(1), a, false);
  push(undated(2), b, false);
  ASSERT_EQ(fileBytes(saveDir() + "/X.JPG"), qbytes(a));
  ASSERT_EQ(fileBytes(saveDir() + "/X_2.JPG"), qbytes(b));
  std::vector<Bytes> photos{a, b};
  uint8_t seed = 10;
  // Four runs, whole and in chunks, each carrying the mark of photo 1 or 2; seed gives each new
  // photo distinct bytes.
  for (bool inChunks : {false, true})
    for (uint32_t mark : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << (inChunks ? "in chunks" : "whole") << ", the mark of photo " << mark);
      PtpObjectInfoStruct r = undated(3);
      // The device record carries kPhotoMarkTag and an earlier photo's number in the pad fields;
      // the posted record must not keep that mark.
      r.fieldPad1 = kPhotoMarkTag;
      r.fieldPad2 = mark;
      const Bytes c = pattern(kSize, seed++);
      const size_t before = postedImages().size();
      push(r, c, inChunks);
      photos.push_back(c);
      const auto images = postedImages();
      ASSERT_EQ(images.size(), before + 1);
      const PtpObjectInfoStruct posted = *images.back()->getObjectInfo()->origObjectInfo();
      EXPECT_FALSE(objectInfoPhotoMark(posted)) << "the window would take it for the cache's own";
      std::vector<uint8_t> read;
      ASSERT_EQ(cacheReadObject(posted, read), 1);
      EXPECT_EQ(Bytes(read.begin(), read.end()), c) << "it opens as another photo";
      // Every earlier photo keeps its file, and each entry of the name still reads its own.
      EXPECT_EQ(fileBytes(saveDir() + "/X.JPG"), qbytes(a));
      EXPECT_EQ(fileBytes(saveDir() + "/X_2.JPG"), qbytes(b));
      // All entries filed under the name are listed; their count must equal every photo pushed so
      // far, two plus one for each run.
      const std::vector<CachePhotoEntry> entries = cachePhotoEntries(undated(3));
      EXPECT_EQ(entries.size(), photos.size());
      std::vector<Bytes> found;
      for (const CachePhotoEntry& e : entries) {
        ASSERT_EQ(cacheReadObject(e.record, read), 1) << e.recordFile;
        found.emplace_back(read.begin(), read.end());
      }
      // Both lists are sorted, so only the set of photos read back matters, not the order of the
      // entries.
      std::vector<Bytes> want = photos;
      std::sort(found.begin(), found.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(found, want);
    }
}

// Relay 178 carries a card file name; it becomes a record in the cache folder only, with no object
// id.
TEST_F(ShareDecoderTest, CardFileNamesBecomeRecordsInsideTheCacheOnly) {
  auto name = [](const std::string& s, bool nul = true) {
    Bytes b(s.begin(), s.end());
    if (nul) b.push_back(0);
    return b;
  };
  feed(relay(178, name("Bild_\xC3\xA4.JPG")));
  EXPECT_EQ(decoder.lastSdFileName(), QString::fromUtf8("Bild_\xC3\xA4.JPG"));
  PtpObjectInfoStruct probe = makeRecord(kObjectIdNone, "Bild_\xC3\xA4.JPG");
  PtpObjectInfoStruct cached{};
  ASSERT_EQ(cacheGetRecord(probe, &cached), 1);
  // "Bild_ä.JPG" is 11 bytes but 10 characters, and the length field counts characters.
  EXPECT_EQ(cached.fileNameLength, 10);  // characters, not bytes
  EXPECT_EQ(cached.objectFormat, kFormatJpeg);
  EXPECT_EQ(cached.objectId, kObjectIdNone);
  // Each card file keeps its own entry.
  feed(relay(178, name("Second.JPG")));
  // The second name adds a second entry; the first can still be found with its own name.
  EXPECT_EQ(cacheCount(), 2u);
  ASSERT_EQ(cacheGetRecord(probe, &cached), 1);
  EXPECT_STREQ(cached.fileName, "Bild_\xC3\xA4.JPG");

  // Names that try to leave the folder, or hide as its files, stay inside it.
  for (std::string bad : {"../../escape.JPG", "/tmp/abs.JPG", "..", ".kvtmp.x", "a/../../b.JPG"}) {
    feed(relay(178, name(bad)));
    EXPECT_EQ(decoder.lastSdFileName(), QString::fromStdString(bad));
  }
  EXPECT_FALSE(QFile::exists(dir.path() + "/escape.JPG.obj"));
  EXPECT_FALSE(QFile::exists(QDir::rootPath() + "tmp/abs.JPG.obj"));
  EXPECT_FALSE(QFile::exists(dir.path() + "/b.JPG.obj"));
  QStringList inDir = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  inDir.sort();
  EXPECT_EQ(inDir, (QStringList{"cache", "save"}));

  // Not UTF-8, too long for the record, or without a NUL: no record from a guess.
  size_t before = cacheCount();
  feed(relay(178, name("bad\xFF.JPG")));
  EXPECT_EQ(decoder.lastSdFileName(), QString::fromStdString("a/../../b.JPG"));
  feed(relay(178, name(std::string(300, 'L') + ".JPG")));
  EXPECT_EQ(cacheCount(), before);
  feed(relay(178, name("NONUL.JPG", false)));
  EXPECT_EQ(decoder.lastSdFileName(), QStringLiteral("NONUL.JPG"));
  EXPECT_EQ(cacheCount(), before + 1);
}

// A record for object 5 and 40 of 100 chunk bytes are set up first; none of the messages that
// follow may post anything, replace that record or touch the pending bytes.
TEST_F(ShareDecoderTest, UnknownAndMalformedMessagesChangeNothing) {
  feed(relay(176, recordBytes(makeRecord(5, "KEEP.JPG"))));
  partialInfo(5, 100, 0);
  feed(ptp(0x101B, pattern(40, 1)));
  // Empty and three-byte frames, unhandled frame types 11, 14 and 9, an unhandled PTP code,
  // control 129 as a request, unknown reply 200 and relay 179, a container claiming 80 bytes with
  // 8 present, and a relay message whose length fields do not hold.
  const std::vector<Bytes> ignored = {
      {},
      {1, 2, 3},
      devsim::makeFrame(11, pattern(20, 1)),
      devsim::makeFrame(14, pattern(20, 1)),
      devsim::makeFrame(9, pattern(20, 1)),
      ptp(0x1001, pattern(20, 1)),
      control(129, {1}),
      response(200, {1}),
      relay(179, pattern(608, 1)),
      devsim::makeFrame(10, Bytes{0x50, 0, 0, 0, 2, 0, 0x09, 0x10}),  // claims 80 bytes, has 8
      devsim::makeFrame(15, Bytes{20, 0, 0, 0, 161, 176, 0xFF, 0xFF, 0xFF, 0x7F}),
  };
  for (const auto& f : ignored) feed(f);
  ShareEventLog::settle();
  EXPECT_EQ(log.size(), 0u);
  EXPECT_STREQ(decoder.lastObjectInfo().fileName, "KEEP.JPG");
  EXPECT_EQ(decoder.partialObjectLength(), 40);
}
