// A click on an earlier session's entry that the cache holds only as a thumbnail, as the
// window makes it (Utilities::downloadImage for an ended session) through the share link
// against the simulator, with the cache in a temporary folder: whether the device's object
// is the entry's photo, when the records leave it open, when the device is busy, when it
// gives no thumbnail of its own or fails to answer for one, and when the entry's thumbnail
// is one the viewer made.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <string>

#include "model/exif_image_source.h"
#include "model/photo_thumbnail.h"
#include "model/utilities.h"
#include "platform/paths.h"
#include "ptp/base/ptp_codes.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "ptp/protocol/ptp_transport.h"
#include "tools/devsim/demo_images.h"
#include "tools/devsim/simulator.h"

namespace device_photo_check_test {

using namespace std::chrono_literals;

constexpr uint64_t kSeed = 41, kOtherSeed = 42;
constexpr int64_t kTaken = 1766000000;

QByteArray qbytes(const devsim::Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// The JPEG with this thumbnail in its EXIF (IFD1), as cameras write their files.
devsim::Bytes withEmbeddedThumbnail(const devsim::Bytes& jpeg, const devsim::Bytes& thumbnail) {
  auto image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
  image->readMetadata();
  Exiv2::ExifData exif = image->exifData();
  Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail.data(), long(thumbnail.size()));
  image->setExifData(exif);
  image->writeMetadata();
  Exiv2::BasicIo& io = image->io();
  io.seek(0, Exiv2::BasicIo::beg);
  Exiv2::DataBuf all = io.read(long(io.size()));
  return devsim::Bytes(all.pData_, all.pData_ + all.size_);
}

enum class DeviceHolds { TheShot, ALookAlike };
enum class DeviceThumb { Given, None, BusyOnce };
enum class Embedded { Nothing, TheShots, Another };

struct Case {
  const char* what;
  bool dated;              // the earlier record and the device's carry the capture second
  bool deviceKnowsSize;    // the device's record gives the object's size
  DeviceHolds holds;
  DeviceThumb thumb;
  Embedded embedded;
  int recordBusy;          // GetObjectInfo answers busy this many times first
  PtpResponseCode expected;
  bool thumbAsked;
};

class DevicePhotoCheck : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    Paths::setDocumentsDirectory(root.path());
    QDir().mkpath(root.path() + "/cache");
    QDir().mkpath(root.path() + "/save");
    ASSERT_EQ(cacheLoad((root.path() + "/cache").toUtf8().constData(), (root.path() + "/save").toUtf8().constData()),
              1);
    sim = std::make_unique<devsim::Simulator>(devsim::Simulator::Options{GetParam()});
    ASSERT_TRUE(sim->start());
    timing().busyRetryDelay = 1ms;
    ASSERT_GE(linkConnect("127.0.0.1", sim->port()), 0);
    ASSERT_TRUE(sim->waitForClient(30s));
    shareSetMode(GetParam() == 1 ? ShareModeGeneration1 : ShareModeGeneration2);
    ASSERT_EQ(shareStartReader(), PTP_RC_OK);
    ptpSetTransport(shareSendPtp, [](ByteBuffer& c, void*, uint32_t*) { return shareReceivePtp(c); });
  }
  void TearDown() override {
    shareStopReader();
    ptpSetTransport(nullptr, nullptr);
    linkDisconnect();
    if (sim) sim->stop();
    linkResetReceiveTimeout();
    shareSetMode(ShareModeNone);
    cacheLoad(nullptr, nullptr);
    Paths::setDocumentsDirectory(QString());
  }

  // The entry an earlier session left for the shot: its record and thumbnail, handed out
  // marked as Load Session hands it to its row.
  PtpObjectInfoStruct earlierEntry(const devsim::DemoShot& s) {
    const PtpObjectInfoStruct r = s.record();
    EXPECT_EQ(cacheStoreRecord(r), 1);
    EXPECT_EQ(cacheStoreThumb(r, s.thumbnail), 1);
    PtpObjectInfoStruct marked{};
    EXPECT_EQ(cacheGetPhotoRecord(r, &marked), 1);
    return marked;
  }

  // The click's outcome: the device's photo handed out and saved, or nothing of it anywhere.
  void expectOutcome(const devsim::DemoShot& shot, const devsim::Bytes& deviceFile, PtpResponseCode expected,
                     PtpResponseCode got, const QByteArray& out) {
    EXPECT_EQ(got, expected);
    ASSERT_TRUE(cacheWaitForSaves(60s));
    const bool saved = QFile::exists(root.path() + "/save/" + QString::fromStdString(shot.fileName));
    if (expected == PTP_RC_OK) {
      EXPECT_TRUE(out == qbytes(deviceFile)) << "not the device's photo";
      EXPECT_TRUE(saved);
    } else {
      EXPECT_TRUE(out.isEmpty());
      EXPECT_FALSE(saved) << "the device's object was saved as the entry's";
    }
  }

  // The next undated JPEG shot of the seed's stream, from index on.
  static devsim::DemoShot nextJpeg(uint64_t seed, uint32_t& index) {
    if (index % devsim::kDemoRawEvery == devsim::kDemoRawEvery - 1) ++index;
    return devsim::makeDemoShot(seed, index++, 0);
  }

  size_t commandsOf(uint16_t code) {
    size_t n = 0;
    for (const auto& c : sim->ptpCommands()) n += c.code == code;
    return n;
  }

  ScopedTiming restore;
  QTemporaryDir root;
  std::unique_ptr<devsim::Simulator> sim;
};

TEST_P(DevicePhotoCheck, TheDevicesObjectIsTheEntrysPhotoOnlyWhenTheRecordsOrTheThumbnailsProveIt) {
  using enum DeviceHolds;
  using enum DeviceThumb;
  using enum Embedded;
  constexpr PtpResponseCode kGone = PTP_RC_InvalidObjectHandle;
  const Case cases[] = {
      {"undated, the device's thumbnail is the entry's", false, true, TheShot, Given, Nothing, 0, PTP_RC_OK, true},
      {"undated, the device's thumbnail is another", false, true, ALookAlike, Given, Nothing, 0, kGone, true},
      {"undated, the device's thumbnail after a busy answer", false, true, TheShot, BusyOnce, Nothing, 0, PTP_RC_OK,
       true},
      // The viewer's own maker takes the thumbnail the photo embeds: proved before the device is asked.
      {"undated, no thumbnail on the device, the photo embeds the entry's", false, true, TheShot, None, TheShots, 0,
       PTP_RC_OK, false},
      {"undated, no thumbnail on the device, the photo embeds another", false, true, ALookAlike, None, Another, 0,
       kGone, true},
      {"undated, nothing to compare", false, true, TheShot, None, Nothing, 0, kGone, true},
      {"dated, the device's record gives no size, another thumbnail", true, false, ALookAlike, Given, Nothing, 0, kGone,
       true},
      {"dated and sized: the records decide", true, true, TheShot, None, Nothing, 0, PTP_RC_OK, false},
      {"the record asked again after a busy answer", true, true, TheShot, Given, Nothing, 1, PTP_RC_OK, false},
      {"busy twice: told as busy", true, true, TheShot, Given, Nothing, 2, PTP_RC_DeviceBusy, false},
  };
  uint32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (index % devsim::kDemoRawEvery == devsim::kDemoRawEvery - 1) ++index;  // a JPEG: its length is the record's
    devsim::DemoShot shot = devsim::makeDemoShot(kSeed, index, c.dated ? kTaken + index : 0);
    ++index;
    ASSERT_FALSE(shot.isRaw());
    // The other photo is as long as the shot, and so is the thumbnail its file embeds.
    const devsim::Bytes otherThumb = devsim::makeDemoShot(kOtherSeed, shot.index, 0).thumbnail;
    devsim::Bytes alteredThumb = shot.thumbnail;
    for (size_t i = 0; i < 8; ++i) alteredThumb[alteredThumb.size() / 2 + i] ^= 0x33;
    devsim::DemoShot device = shot;
    if (c.embedded != Nothing) {
      const devsim::Bytes plain = shot.file;
      shot.file = withEmbeddedThumbnail(plain, shot.thumbnail);
      device.file = withEmbeddedThumbnail(plain, c.embedded == TheShots ? shot.thumbnail : alteredThumb);
      ASSERT_EQ(device.file.size(), shot.file.size());
    }
    if (c.holds == ALookAlike) {
      for (size_t i = 0; i < 16; ++i) device.file[device.file.size() * 3 / 4 + i] ^= 0x5A;
      device.thumbnail = otherThumb;
    }
    const PtpObjectInfoStruct earlier = earlierEntry(shot);
    PtpObjectInfoStruct deviceRecord = device.record();
    if (!c.deviceKnowsSize) deviceRecord.objectCompressedSize = 0;
    sim->addObject(device.handle, device.file);
    sim->setObjectInfo(device.handle, devsim::objectInfoDataset(deviceRecord));
    if (c.thumb != None) sim->setThumb(device.handle, device.thumbnail);
    if (c.thumb == BusyOnce) sim->setPtpBusyAnswers(PTP_OC_GetThumb, 1);
    sim->setPtpBusyAnswers(PTP_OC_GetObjectInfo, c.recordBusy);
    const size_t thumbsBefore = commandsOf(PTP_OC_GetThumb);

    QByteArray out;
    EXPECT_EQ(Utilities::downloadImage(earlier, out, uint8_t(shareGetMode()), true, false), c.expected);
    EXPECT_EQ(commandsOf(PTP_OC_GetThumb) > thumbsBefore, c.thumbAsked);
    ASSERT_TRUE(cacheWaitForSaves(60s));
    const bool saved = QFile::exists(root.path() + "/save/" + QString::fromStdString(shot.fileName));
    if (c.expected == PTP_RC_OK) {
      EXPECT_EQ(out, qbytes(device.file));
      EXPECT_TRUE(saved);
    } else {
      EXPECT_TRUE(out.isEmpty());
      EXPECT_FALSE(saved) << "the device's object was saved as the entry's";
    }
  }
}

// How the device answers GetThumb for the handle.
struct ThumbAnswer {
  const char* what;
  PtpResponseCode result;
  bool withData;  // an OK answer with the device's thumbnail; else none
};

constexpr PtpResponseCode kNoThumbnailPresent = 0x2010, kStoreNotAvailable = 0x2013;

// An undated entry whose thumbnail is the device's own. Where the photo does not prove
// itself, only an answer that says the object has no thumbnail leaves nothing to compare
// (no proof: the photo is gone); any other failure is told as itself. Nothing is saved.
TEST_P(DevicePhotoCheck, AThumbnailQuestionThatFailsIsAFailureNotAPhotoGone) {
  constexpr PtpResponseCode kGone = PTP_RC_InvalidObjectHandle;
  struct Row {
    ThumbAnswer answer;
    bool embedsTheEntrys;  // else the photo embeds no thumbnail
    PtpResponseCode expected;
  };
  const Row rows[] = {
      {{"General Error", PTP_RC_GeneralError, false}, false, PTP_RC_GeneralError},
      {{"Store Not Available", kStoreNotAvailable, false}, false, kStoreNotAvailable},
      {{"No Thumbnail Present", kNoThumbnailPresent, false}, false, kGone},
      {{"Operation Not Supported", PTP_RC_OperationNotSupported, false}, false, kGone},
      {{"an empty answer", PTP_RC_OK, false}, false, kGone},
      // The photo proves itself: the failed question is not needed.
      {{"General Error", PTP_RC_GeneralError, false}, true, PTP_RC_OK},
      {{"No Thumbnail Present", kNoThumbnailPresent, false}, true, PTP_RC_OK},
  };
  uint32_t index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.answer.what) + (row.embedsTheEntrys ? ", the photo embeds the entry's" : ""));
    devsim::DemoShot shot = nextJpeg(kSeed, index);
    if (row.embedsTheEntrys) {
      shot.file = withEmbeddedThumbnail(shot.file, shot.thumbnail);
      ASSERT_TRUE(std::ranges::equal(exifEmbeddedThumbnail(shot.file), shot.thumbnail));
    }
    const PtpObjectInfoStruct earlier = earlierEntry(shot);
    sim->addObject(shot.handle, shot.file);
    sim->setObjectInfo(shot.handle, devsim::objectInfoDataset(shot.record()));
    sim->setPtpHandler(PTP_OC_GetThumb, [row](const devsim::Simulator::PtpCommand&) {
      return devsim::Simulator::PtpReply{.result = row.answer.result,
                                         .data = row.answer.result == PTP_RC_OK ? std::optional(devsim::Bytes{})
                                                                                : std::nullopt};
    });
    QByteArray out;
    const PtpResponseCode rc = Utilities::downloadImage(earlier, out, uint8_t(shareGetMode()), true, false);
    sim->setPtpHandler(PTP_OC_GetThumb, nullptr);
    expectOutcome(shot, shot.file, row.expected, rc, out);
  }
}

// An undated JPEG that embeds no thumbnail, whose entry holds the thumbnail the viewer made
// of it (it came whole with no thumbnail before it). That thumbnail shows the device's
// photo when it is the one the viewer makes of it, whatever the device's thumbnail or its
// answer; it shows another photo when it is not and the viewer could make its own; where
// the viewer can make none of the device's photo, it cannot be told, which is a failure.
TEST_P(DevicePhotoCheck, AThumbnailTheViewerMadeIsComparedWithTheOneItMakesOfTheDevicesPhoto) {
  enum class Holds { TheShot, ALookAlike, NoPictureTheViewerReads };
  using enum Holds;
  struct Row {
    Holds holds;
    ThumbAnswer answer;
    PtpResponseCode expected;
  };
  const Row rows[] = {
      {TheShot, {"the device's thumbnail", PTP_RC_OK, true}, PTP_RC_OK},
      {TheShot, {"General Error", PTP_RC_GeneralError, false}, PTP_RC_OK},
      {TheShot, {"No Thumbnail Present", kNoThumbnailPresent, false}, PTP_RC_OK},
      {ALookAlike, {"the device's thumbnail", PTP_RC_OK, true}, PTP_RC_InvalidObjectHandle},
      {ALookAlike, {"No Thumbnail Present", kNoThumbnailPresent, false}, PTP_RC_InvalidObjectHandle},
      {NoPictureTheViewerReads, {"the device's thumbnail", PTP_RC_OK, true}, ERROR_GENERAL},
      {NoPictureTheViewerReads, {"No Thumbnail Present", kNoThumbnailPresent, false}, ERROR_GENERAL},
  };
  uint32_t index = 0;
  for (const Row& row : rows) {
    const char* holds[] = {"the shot", "a look-alike", "no picture the viewer reads"};
    SCOPED_TRACE(std::string(holds[int(row.holds)]) + ", " + row.answer.what);
    const devsim::DemoShot shot = nextJpeg(kSeed, index);
    ASSERT_TRUE(exifEmbeddedThumbnail(shot.file).empty());
    const QByteArray made = makePhotoThumbnail(qbytes(shot.file), shot.record());
    ASSERT_FALSE(made.isEmpty());
    ASSERT_NE(made, qbytes(shot.thumbnail));
    const PtpObjectInfoStruct r = shot.record();
    ASSERT_EQ(cacheStoreRecord(r), 1);
    ASSERT_EQ(cacheStoreThumb(r, {reinterpret_cast<const uint8_t*>(made.constData()), size_t(made.size())}), 1);
    PtpObjectInfoStruct earlier{};
    ASSERT_EQ(cacheGetPhotoRecord(r, &earlier), 1);

    // Another photo as long as the shot: other pixels, or bytes no reader takes.
    devsim::Bytes deviceFile = shot.file;
    devsim::Bytes deviceThumb = shot.thumbnail;
    if (row.holds == ALookAlike) {
      for (size_t i = 0; i < 16; ++i) deviceFile[deviceFile.size() * 3 / 4 + i] ^= 0x5A;
      deviceThumb = devsim::makeDemoShot(kOtherSeed, shot.index, 0).thumbnail;
    } else if (row.holds == NoPictureTheViewerReads) {
      for (size_t i = 2; i < deviceFile.size(); ++i) deviceFile[i] = uint8_t(i * 7);
      deviceThumb = devsim::makeDemoShot(kOtherSeed, shot.index, 0).thumbnail;
    }
    if (row.holds != TheShot) {
      ASSERT_NE(makePhotoThumbnail(qbytes(deviceFile), shot.record()), made);
    }
    sim->addObject(shot.handle, deviceFile);
    sim->setObjectInfo(shot.handle, devsim::objectInfoDataset(shot.record()));
    sim->setPtpHandler(PTP_OC_GetThumb, [row, deviceThumb](const devsim::Simulator::PtpCommand&) {
      devsim::Simulator::PtpReply reply{.result = row.answer.result};
      if (row.answer.withData) reply.data = deviceThumb;
      return reply;
    });
    QByteArray out;
    const PtpResponseCode rc = Utilities::downloadImage(earlier, out, uint8_t(shareGetMode()), true, false);
    sim->setPtpHandler(PTP_OC_GetThumb, nullptr);
    expectOutcome(shot, deviceFile, row.expected, rc, out);
  }
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, DevicePhotoCheck, ::testing::Values(1, 2));

}  // namespace device_photo_check_test
