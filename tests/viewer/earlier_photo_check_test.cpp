// A click on an earlier session's photo that only the device holds, through the real window
// against the simulator: where the records cannot tell two photos apart (no capture date,
// or no size) the thumbnails decide, a thumbnail the viewer made among them; a busy device
// is asked again, a silent one is a lost link and a failed thumbnail question a failure,
// never a changed device; and a simulator left running answers for its shots.
#include <QByteArray>
#include <QCryptographicHash>

#include <cstdint>
#include <vector>

#include "model/exif_image_source.h"
#include "model/model_events.h"
#include "photo_identity_fixture.h"
#include "ptp/base/ptp_codes.h"
#include "ptp/cache/cache.h"
#include "viewer/strip/whole_image_thumbnail.h"

namespace earlier_photo_check_test {

using namespace photo_identity;

// A folder's files with a digest of each: a difference reads as names, not bytes.
std::map<QString, QByteArray> digestsOf(const QString& folder) {
  std::map<QString, QByteArray> out;
  for (const auto& [name, bytes] : contentsOf(folder))
    out[name] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12);
  return out;
}

class EarlierPhotoCheck : public PhotoIdentity {
 protected:
  // Session 1 lists the shots as thumbnails only; then the device restarts (a simulator of
  // its own) and the earlier entries come back through "Load Session".
  void listThenReconnect(const std::vector<devsim::DemoShot>& shots) {
    connect(2);
    for (const devsim::DemoShot& s : shots) pushShot(s, false);
    ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == int(shots.size()) && idle(); }, 120s));
    endSession();
    const int questionsBefore = questions;
    connect(2);
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return questions == questionsBefore + 1 && idle() && strip()->count() == int(shots.size()); }, 120s));
  }

  // Another photo as long as the shot, under its name and handle: other bytes and thumbnail.
  static devsim::DemoShot lookAlike(const devsim::DemoShot& s, uint64_t seed) {
    devsim::DemoShot other = s;
    for (size_t i = 0; i < 16; ++i) other.file[other.file.size() * 3 / 4 + i] ^= 0x5A;
    other.jpeg = other.file;
    other.thumbnail = devsim::makeDemoShot(seed, s.index, 0).thumbnail;
    return other;
  }

  QString expectRefused(int row) {
    const auto savedBefore = digestsOf(save), cachedBefore = digestsOf(Utilities::cacheFolderPath());
    const int alertsBefore = int(alerts.size());
    EXPECT_TRUE(click(row, [] { return false; }).isEmpty()) << "the pane was given the device's photo";
    EXPECT_TRUE(kvtest::waitUntil([&] { return idle(); }));
    EXPECT_TRUE(cacheWaitForSaves(60s));
    EXPECT_EQ(digestsOf(save), savedBefore);
    EXPECT_EQ(digestsOf(Utilities::cacheFolderPath()), cachedBefore);
    return int(alerts.size()) == alertsBefore + 1 ? alerts.back() : QString();
  }
};

// Three JPEG shots listed as thumbnails; the device then holds, under each one's name and
// handle: the very photo; another one as long, both records undated; another one as long
// taken the same second (its EXIF says so) whose record gives no size. Only the first
// opens, and is saved; the others say the photo is gone, and nothing is saved or cached.
TEST_F(EarlierPhotoCheck, RecordsThatCannotTellTwoPhotosApartLeaveItToTheThumbnails) {
  std::vector<devsim::DemoShot> shots;
  for (uint32_t i = 0; i < 3; ++i) shots.push_back(devsim::makeDemoShot(kSeedBefore, i, i == 2 ? kCaptureBefore : 0));
  for (const devsim::DemoShot& s : shots) ASSERT_FALSE(s.isRaw());
  listThenReconnect(shots);
  if (HasFatalFailure()) return;

  keepOnCard(shots[0]);
  const devsim::DemoShot undated = lookAlike(shots[1], kSeedAfter);
  keepOnCard(undated);
  const devsim::DemoShot unsized = lookAlike(shots[2], kSeedAfter);
  keepOnCard(unsized);
  PtpObjectInfoStruct noSize = unsized.record();
  noSize.objectCompressedSize = 0;
  sim->setObjectInfo(unsized.handle, devsim::objectInfoDataset(noSize));

  for (size_t i : {1u, 2u}) {
    SCOPED_TRACE(shots[i].fileName);
    const int row = rowOf(shots[i], true);
    ASSERT_GE(row, 0);
    const QString alert = expectRefused(row);
    EXPECT_TRUE(alert.contains(kNoLongerThere)) << alert.toStdString();
  }
  EXPECT_TRUE(click(rowOf(shots[0], true), [] { return false; }) == bytesOf(shots[0].file)) << "the very photo";
  ASSERT_TRUE(cacheWaitForSaves(60s));
  EXPECT_TRUE(contentsOf(save)[QString::fromStdString(shots[0].fileName)] == bytesOf(shots[0].file)) << "not saved";
  EXPECT_TRUE(alerts.size() == 2) << alerts.join('|').toStdString();
  endSession();
}

// The device did not restart. Asked for an earlier photo's record it first answers busy:
// asked again, it opens. Then it stops answering: the link is lost, which the download
// leaves to the connect screen to tell (no alert of its own, never a photo gone from the
// device); nothing is saved.
TEST_F(EarlierPhotoCheck, ABusyOrSilentDeviceIsNotADeviceThatChanged) {
  std::vector<devsim::DemoShot> shots;
  for (uint32_t i = 0; i < 2; ++i) shots.push_back(devsim::makeDemoShot(kSeedBefore, i, kCaptureBefore + i));
  listThenReconnect(shots);
  if (HasFatalFailure()) return;
  for (const devsim::DemoShot& s : shots) keepOnCard(s);

  timing().busyRetryDelay = 10ms;
  sim->setPtpBusyAnswers(PTP_OC_GetObjectInfo, 1);
  EXPECT_TRUE(click(rowOf(shots[0], true), [] { return false; }) == bytesOf(shots[0].file)) << "asked again";
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();

  auto released = std::make_shared<std::atomic<bool>>(false);
  struct Release {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Release() { *flag = true; }
  } release{released};
  sim->setPtpHandler(PTP_OC_GetObjectInfo, [released](const devsim::Simulator::PtpCommand&) {
    for (int i = 0; i < 12000 && !*released; ++i) std::this_thread::sleep_for(10ms);
    return devsim::Simulator::PtpReply{.result = PTP_RC_InvalidObjectHandle};
  });
  timing().receiveTimeout = 300ms;
  const QString name = QString::fromStdString(shots[1].fileName);
  const int alertsBefore = int(alerts.size());
  // Posted as the click's run ends in the lost link, just before its return block.
  QObject watcher;
  bool lost = false;
  observeConnectionFailure(&watcher, [&](const ConnectionFailureEvent&) { lost = true; });
  EXPECT_TRUE(click(rowOf(shots[1], true), [&] { return window.isNull() && lost; }).isEmpty());
  EXPECT_TRUE(kvtest::waitUntil([&] { return window.isNull() && lost; }, 60s))
      << "the link outlived a device that fell silent";
  NotificationCenter::defaultCenter().removeObserver(&watcher);
  EXPECT_TRUE(kvtest::visibleAlerts().empty());
  EXPECT_EQ(int(alerts.size()), alertsBefore) << alerts.join('|').toStdString();
  EXPECT_FALSE(contentsOf(save).count(name));
  *released = true;
  endSession();
}

// Two undated JPEGs that embed no thumbnail: the first comes whole with no thumbnail before
// it, so the strip makes its own; the second is listed with the device's. The first's saved
// copy is removed, and the device, restarted, holds both photos under their handles. A click
// on the first opens it, though the device's thumbnail is not the one the viewer made; the
// device then fails to answer GetThumb for the second (General Error), which is told as a
// failed download, not as a photo gone; nothing of it is saved.
class EarlierPhotoCheckGenerations : public EarlierPhotoCheck, public ::testing::WithParamInterface<int> {};

TEST_P(EarlierPhotoCheckGenerations, AThumbnailTheViewerMadeOpensItsPhotoAndAFailedThumbnailQuestionIsAFailure) {
  const int generation = GetParam();
  const devsim::DemoShot whole = devsim::makeDemoShot(kSeedBefore, 0, 0);
  const devsim::DemoShot listed = devsim::makeDemoShot(kSeedBefore, 1, 0);
  for (const devsim::DemoShot* s : {&whole, &listed}) {
    ASSERT_FALSE(s->isRaw());
    ASSERT_TRUE(exifEmbeddedThumbnail(s->file).empty());
  }
  connect(generation);
  keepOnCard(whole);
  ASSERT_TRUE(
      sim->sendFrame(15, devsim::makeRelayBody(176, devsim::Demo::relayedRecord(whole.record(), generation))));
  ASSERT_TRUE(sim->pushPtp(2, 0x1009, whole.file));
  pushShot(listed, false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == 2 && idle(); }, 120s));
  ASSERT_TRUE(cacheWaitForSaves(60s));
  PtpObjectInfoStruct cached = whole.record();
  std::vector<uint8_t> kept;
  ASSERT_EQ(cacheReadThumb(cached, kept), 1);
  ASSERT_TRUE(QByteArray(reinterpret_cast<const char*>(kept.data()), qsizetype(kept.size())) ==
              makeWholeImageThumbnail(bytesOf(whole.file), whole.record()).bytes)
      << "the strip kept no thumbnail of its own making";
  const QString name = QString::fromStdString(whole.fileName);
  ASSERT_TRUE(QFile::remove(save + "/" + name));
  endSession();

  const int questionsBefore = questions;
  connect(generation);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return questions == questionsBefore + 1 && idle() && strip()->count() == 2; }, 120s));
  keepOnCard(whole);
  keepOnCard(listed);
  sim->setPtpHandler(PTP_OC_GetThumb, [&](const devsim::Simulator::PtpCommand& c) {
    if (!c.params.empty() && c.params[0] == whole.handle)
      return devsim::Simulator::PtpReply{.result = PTP_RC_OK, .data = whole.thumbnail};
    return devsim::Simulator::PtpReply{.result = PTP_RC_GeneralError};
  });

  EXPECT_TRUE(click(rowOf(whole, true), [] { return false; }) == bytesOf(whole.file)) << "not opened";
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
  ASSERT_TRUE(cacheWaitForSaves(60s));
  // Saved again, once, under whichever name the save folder gives it.
  int copies = 0;
  for (const auto& [saved, bytes] : contentsOf(save)) copies += bytes == bytesOf(whole.file);
  EXPECT_EQ(copies, 1);

  const int row = rowOf(listed, true);
  ASSERT_GE(row, 0);
  const QString alert = expectRefused(row);
  EXPECT_FALSE(alert.contains(kNoLongerThere)) << alert.toStdString();
  EXPECT_TRUE(alert.contains(QStringLiteral("Failed to download"))) << alert.toStdString();
  sim->setPtpHandler(PTP_OC_GetThumb, nullptr);
  endSession();
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, EarlierPhotoCheckGenerations, ::testing::Values(1, 2));

// The demo device, left running: a viewer that reconnects lists its earlier shot, whose
// saved copy the user has removed meanwhile; a click asks the device, which still holds it.
TEST_F(EarlierPhotoCheck, ADemoDeviceLeftRunningStillOpensItsEarlierShots) {
  connect(2);
  devsim::Demo::Options o;
  o.interval = 1h;  // one shot a connection
  o.seed = kSeedBefore;
  o.firstCaptureTime = kCaptureBefore;
  auto demo = std::make_unique<devsim::Demo>(*sim, o);
  demo->start();
  const devsim::DemoShot shot = devsim::makeDemoShot(kSeedBefore, 0, kCaptureBefore);
  ASSERT_FALSE(shot.isRaw());
  const QString name = QString::fromStdString(shot.fileName);
  ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(shot, false) >= 0 && idle(); }, 120s));
  ASSERT_TRUE(cacheWaitForSaves(60s));
  ASSERT_TRUE(QFile::remove(save + "/" + name));

  // The window closes and the viewer connects again to the same device.
  window->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.isNull(); }));
  ShareComms::instance().stop();
  linkDisconnect();
  const int questionsBefore = questions;
  ASSERT_EQ(connectRunStep(), ConnectionStatusConnected);
  window = ShareCameraWindowController::createAndShowWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return questions == questionsBefore + 1 && idle() && rowOf(shot, true) >= 0; }, 120s));

  EXPECT_TRUE(click(rowOf(shot, true), [] { return false; }) == bytesOf(shot.file)) << "not opened";
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
  demo.reset();
  endSession();
}

}  // namespace earlier_photo_check_test
