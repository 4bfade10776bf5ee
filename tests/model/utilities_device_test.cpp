// Object predicates, device information, re-encoding, movie downloads and view geometry.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "model/command_runner.h"
#include "model/connection_status.h"
#include "model/utilities.h"
#include "ptp/base/timing.h"
#include "ptp/link/commands.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "support/qt_test_support.h"
#include "tests/model/model_test_support.h"
#include "tools/devsim/simulator.h"

namespace {

// Builds a record with only the object id, format, compressed size and file name set; every other
// field stays zero. A handle of 0 gives a record for an object known by name alone.
PtpObjectInfoStruct object(const std::string& name, uint16_t format, uint32_t handle = 5, uint32_t size = 0) {
  PtpObjectInfoStruct r{};
  r.objectId = handle;
  r.objectFormat = format;
  r.objectCompressedSize = size;
  objectInfoSetFileName(r, name);
  return r;
}

// Tests call connect() themselves. TearDown undoes each step, so the next test starts with no
// link, no share mode and an unknown connection status.
class DeviceFixture : public ::testing::Test {
 protected:
  // A failed ASSERT here returns from connect() only, not from the test, so the test body goes on;
  // sim is already set, so TearDown still stops it.
  void connect() {
    sim = std::make_unique<devsim::Simulator>(devsim::Simulator::Options{});
    ASSERT_TRUE(sim->start());
    timing().receiveTimeout = std::chrono::milliseconds(30000);
    ASSERT_GE(linkConnect("127.0.0.1", sim->port()), 0);
    ASSERT_TRUE(sim->waitForClient(std::chrono::milliseconds(30000)));
    // The share mode is set only after the simulator has seen the client, so it applies to a live
    // link.
    shareSetMode(ShareModeGeneration2);
  }
  // The null check on sim covers tests that fail before connect() creates the simulator.
  void TearDown() override {
    linkDisconnect();
    if (sim) sim->stop();
    linkResetReceiveTimeout();
    shareSetMode(ShareModeNone);
    Utilities::setCurrentConnectionStatus(ConnectionStatusUnknown);
  }
  // sim is declared after restore, so the simulator is destroyed before restore is.
  ScopedTiming restore;
  std::unique_ptr<devsim::Simulator> sim;
};

}  // namespace

TEST(UtilitiesObjects, Predicates) {
  // Both records get the default handle 5, so the format code, not the name, classifies them.
  const auto cr2 = object("IMG_0001.CR2", 0xB103), jpg = object("IMG_0001.JPG", 0x3801);
  EXPECT_TRUE(Utilities::isObjectRaw(&cr2));
  EXPECT_FALSE(Utilities::isObjectRaw(&jpg));
  EXPECT_TRUE(Utilities::isObjectJpg(&jpg));
  EXPECT_FALSE(Utilities::isObjectJpg(nullptr));
  // Known by name only (no handle): the name decides.
  const auto byName = object("DSC_0002.NEF", 0, 0);
  EXPECT_TRUE(Utilities::isObjectRaw(&byName));
  // isRawMatch takes the raw first and the JPEG second, and needs the same stem. "IMG_00011" and
  // "IMG_0002" both fail, and swapping the arguments fails too.
  EXPECT_TRUE(Utilities::isRawMatch(cr2, jpg));
  EXPECT_FALSE(Utilities::isRawMatch(cr2, object("IMG_00011.JPG", 0x3801)));
  EXPECT_FALSE(Utilities::isRawMatch(cr2, object("IMG_0002.JPG", 0x3801)));
  EXPECT_FALSE(Utilities::isRawMatch(jpg, cr2));
  // Only orientations 3, 6 and 8 map to non-zero values (1, 3 and 2). Every other value, including
  // 1 and the out-of-range 9, gives 0.
  const struct {
    uint8_t in;
    int out;
  } orientations[] = {{3, 1}, {4, 0}, {5, 0}, {6, 3}, {7, 0}, {8, 2}, {1, 0}, {9, 0}};
  // The input is cast to int so a failure prints a number rather than a raw byte.
  for (const auto& o : orientations) EXPECT_EQ(Utilities::orientationToUIImageOrientation(o.in), o.out) << int(o.in);
}

TEST(UtilitiesObjects, BatteryTextAndGeometry) {
  uint8_t record[44] = {};
  // Stores a 16-bit value low byte first. For example, 7400 = 0x1CE8 puts 0xE8 at [8] and 0x1C at
  // [9].
  auto put = [&](int at, uint16_t v) {
    record[at] = v & 0xFF;
    record[at + 1] = v >> 8;
  };
  put(8, 7400);
  put(14, 2000);
  put(16, 1500);
  put(18, 1900);
  // -350 is stored as 0xFEA2. The text shows "-350", so the current field must be read as signed.
  put(20, static_cast<uint16_t>(-350));
  put(22, 95);
  put(32, 78);
  put(36, 3031);
  // Total capacity (offset 18) is printed before remaining capacity (offset 16). The temperature
  // 3031 prints as 303 K, so the last digit is dropped.
  EXPECT_EQ(Utilities::batteryInfoText(record),
            "Voltage: 7400 mV\nNominal Total Capacity: 2000 mAh\nTotal Capacity: 1900 mAh\nRemaining Capacity: 1500 "
            "mAh\nCurrent: -350 mA\nRemaining Time: 95 mins\nRemaining Percentage: 78 %\nTemperature: 303 K");

  // 400x200 fitted into 200x200 scales by 0.5 to 200x100 and is centred vertically: y =
  // (200-100)/2 = 50. A zero width gives a null rect.
  EXPECT_EQ(Utilities::rectThatFitsImageSize(QSizeF(400, 200), QSizeF(200, 200)), QRectF(0, 50, 200, 100));
  EXPECT_EQ(Utilities::rectThatFitsImageSize(QSizeF(0, 200), QSizeF(200, 200)), QRectF());
  QWidget view;
  view.setGeometry(10, 20, 200, 200);
  // The fitted rect is shifted by the widget's position (10,20), so y = 20 + 50 = 70.
  EXPECT_EQ(Utilities::calculateClientRectOfImage(QSizeF(400, 200), &view), QRectF(10, 70, 200, 100));
  // (110,120) is the centre of that rect (10+100, 70+50), so it maps to (0.5,0.5). y = 60 lies
  // above the rect, and an empty image size also yields (-1,-1).
  EXPECT_EQ(Utilities::convertPointToImageCoordinates(QPointF(110, 120), QSizeF(400, 200), &view), QPointF(0.5, 0.5));
  EXPECT_EQ(Utilities::convertPointToImageCoordinates(QPointF(110, 60), QSizeF(400, 200), &view), QPointF(-1, -1));
  EXPECT_EQ(Utilities::convertPointToImageCoordinates(QPointF(110, 120), QSizeF(0, 0), &view), QPointF(-1, -1));
  // The expected point scales by the size ratios alone: 10*200/100 = 20 and 10*200/50 = 40. The
  // (5,5) origin does not shift the result.
  EXPECT_EQ(Utilities::convertPoint(QPointF(10, 10), QRectF(5, 5, 100, 50), QRectF(0, 0, 200, 200)), QPointF(20, 40));
}

TEST(UtilitiesObjects, OrientationIsWrittenAndTheTailTravelsAlong) {
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray jpeg;
  QBuffer b(&jpeg);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "jpeg");
  // 6 is an EXIF orientation value. Qt reads it back below as a 90-degree rotation.
  const QByteArray out = Utilities::setOrientation(6, jpeg);
  ASSERT_FALSE(out.isEmpty());
  EXPECT_TRUE(out.endsWith(jpeg));  // shorter than the tail length: the whole original
  QBuffer in;
  in.setData(out);
  QImageReader reader(&in);
  EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90);
  // Input that is not an image yields an empty array rather than a tagged copy.
  EXPECT_TRUE(Utilities::setOrientation(6, QByteArray("not an image")).isEmpty());
  // A saved JPEG carries its orientation too.
  QTemporaryDir dir;
  ASSERT_TRUE(Utilities::saveImage(img, dir.filePath("a.jpg"), 8));
  QImageReader saved(dir.filePath("a.jpg"));
  EXPECT_EQ(saved.transformation(), QImageIOHandler::TransformationRotate270);
  // Only the tag says to rotate: the stored pixels keep their 40x20 size.
  EXPECT_EQ(saved.size(), QSize(40, 20));
}

TEST_F(DeviceFixture, FirmwareVersionAndFormatNeedAConnection) {
  connect();
  // The simulator answers the version request with 23, and refreshFirmwareVersion() stores it for
  // firmwareVersion() to read. At 23 an update is offered; after a second refresh reporting 24,
  // none is.
  sim->setControlReply(DeviceOpcodeFirmwareVersion, devsim::ControlReply{0x2001, {23}});
  ASSERT_EQ(Utilities::refreshFirmwareVersion(), PTP_RC_OK);
  EXPECT_EQ(Utilities::firmwareVersion(), 23);
  EXPECT_TRUE(Utilities::isFirmwareUpdateAvailable());
  sim->setControlReply(DeviceOpcodeFirmwareVersion, devsim::ControlReply{0x2001, {24}});
  ASSERT_EQ(Utilities::refreshFirmwareVersion(), PTP_RC_OK);
  EXPECT_FALSE(Utilities::isFirmwareUpdateAvailable());

  // Not connected: an error, and no question about formatting.
  modeltest::AlertAnswerer answerer;
  // The connection status is still unknown, so the format path must stop at an error. An unchanged
  // received count proves no request reached the device.
  const size_t before = sim->receivedCount();
  Utilities::formatKorvalumeSdCard();
  // The alert may appear after formatKorvalumeSdCard() returns, hence the wait.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !answerer.seen().empty(); }));
  EXPECT_EQ(answerer.seen().front().information, "Please ensure you are connected before formatting.");
  EXPECT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(sim->receivedCount(), before);
}

// Formatting destroys every file on the card: Return, pressed out of habit, answers Cancel.
// Only a click on Format formats.
TEST_F(DeviceFixture, ReturnOnTheFormatQuestionFormatsNothing) {
  connect();
  // Without this status the call stops at the not-connected error shown above, and the question is
  // never asked.
  Utilities::setCurrentConnectionStatus(ConnectionStatusConnected);
  // Counts format requests among all frames the simulator has received, so repeated rounds
  // accumulate.
  auto formatsAsked = [&] {
    size_t n = 0;
    for (const auto& f : sim->received()) n += f.opcode() == DeviceOpcodeFormatSdCard;
    return n;
  };
  // The question runs its own modal loop: it is answered from inside it, as a user would,
  // once it is up. What is left up afterwards is answered Cancel, so nothing waits.
  auto answerWith = [](std::function<void(QWidget*)> answer) {
    bool answered = false, leftUp = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const auto alerts = kvtest::visibleAlerts();
      if (alerts.empty()) return;
      if (!answered) {
        answered = true;
        answer(alerts.front());
      } else {
        leftUp = true;
        // The || short-circuits, so OK is tried only when the alert has no Cancel button.
        kvtest::clickButton(alerts.front(), QStringLiteral("Cancel")) ||
            kvtest::clickButton(alerts.front(), QStringLiteral("OK"));
      }
    });
    timer.start();
    Utilities::formatKorvalumeSdCard();
    EXPECT_TRUE(kvtest::waitUntil([&] { return answered; }));
    // Waits for command runs the answer may have started, so the format count below is read after
    // they finish.
    EXPECT_TRUE(Command::joinRuns(std::chrono::seconds(10)));
    return leftUp;
  };

  // Return at once: the guard against keys meant for another window is the alert's own test.
  timing().alertKeyGuard = std::chrono::milliseconds(0);
  const bool leftUp = answerWith([](QWidget* question) {
    // The key must reach the question itself, not whatever window had focus.
    question->activateWindow();
    QTest::keyClick(question, Qt::Key_Return);
  });
  EXPECT_FALSE(leftUp) << "Return left the question up";
  EXPECT_EQ(formatsAsked(), 0u) << "Return formatted the card";

  // In this second round exactly one format request must arrive, so the count goes from 0 to 1.
  answerWith([](QWidget* question) { EXPECT_TRUE(kvtest::clickButton(question, QStringLiteral("Format"))); });
  EXPECT_TRUE(kvtest::waitUntil([&] { return formatsAsked() == 1; })) << "a click on Format formatted nothing";
}

TEST_F(DeviceFixture, MovieDownloadsInRangesUnderItsOwnSafeName) {
  connect();
  // i*7 wraps modulo 256, so bytes written at a wrong offset do not match.
  devsim::Bytes movie(5 * 1024 * 1024);
  for (size_t i = 0; i < movie.size(); ++i) movie[i] = static_cast<uint8_t>(i * 7);
  sim->addObject(9, movie);
  QTemporaryDir folder;
  // A file of that name is already there (another card's clip): it must survive.
  QFile existing(folder.filePath("clip.MOV"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("mine");
  existing.close();

  std::vector<double> progress;
  PtpResponseCode rc = 0;
  const auto record = object("clip.MOV", 0x300D, 9, static_cast<uint32_t>(movie.size()));
  const QString path = Utilities::downloadVideo(record, folder.path(), [&](double f) { progress.push_back(f); },
                                                nullptr, rc);
  ASSERT_EQ(rc, PTP_RC_OK);
  // clip.MOV already exists, so the download takes the next free name, clip_2.MOV.
  EXPECT_EQ(path, folder.filePath("clip_2.MOV"));
  // Progress is reported before each range as offset over size: 0/5, 2/5 and 4/5 MiB. That means
  // three ranges of up to 2 MiB, and no 1.0 is reported.
  EXPECT_EQ(progress, (std::vector<double>{0.0, 0.4, 0.8}));
  QFile got(path);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll(), QByteArray(reinterpret_cast<const char*>(movie.data()), qsizetype(movie.size())));
  QFile mine(folder.filePath("clip.MOV"));
  ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
  EXPECT_EQ(mine.readAll(), "mine");

  // A name from the device cannot leave the folder.
  const auto evil = object("../../escape.MOV", 0x300D, 9, 1000);
  const QString inside = Utilities::downloadVideo(evil, folder.path(), nullptr, nullptr, rc);
  ASSERT_EQ(rc, PTP_RC_OK);
  // Only the directory of the result is checked: whatever name is chosen, it lands directly in the
  // folder.
  EXPECT_EQ(QFileInfo(inside).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());

  // Cancelled after the first range: nothing is left behind.
  const QStringList before = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
  int calls = 0;
  // The cancel callback returns false on its first call and true on its second, so the download
  // stops after the first range.
  EXPECT_TRUE(Utilities::downloadVideo(record, folder.path(), nullptr, [&] { return ++calls > 1; }, rc).isEmpty());
  EXPECT_EQ(rc, ERROR_CANCELLED);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), before);

  // The device fails a range: an error, and no partial movie that looks whole.
  modeltest::AlertAnswerer answerer;
  // Handle 77 was never added to the simulator, so the device fails the range request.
  const auto missing = object("gone.MOV", 0x300D, 77, 3000000);
  EXPECT_TRUE(Utilities::downloadVideo(missing, folder.path(), nullptr, nullptr, rc).isEmpty());
  EXPECT_NE(rc, PTP_RC_OK);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), before);
}
