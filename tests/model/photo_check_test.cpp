// Whether bytes a device sent are the photo a record describes: the capture time read from
// their EXIF as the record keeps it, on real camera files and on the simulator's shots,
// and the rule that takes confirmation and no contradiction.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <span>

#include "model/photo_check.h"
#include "tools/devsim/demo_images.h"

namespace photo_check_test {

QString realFolder() { return qEnvironmentVariable("KV_TESTDATA_DIR", QStringLiteral(KV_TESTDATA_DIR)) + "/real/"; }

std::span<const uint8_t> spanOf(const QByteArray& b) {
  return {reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size())};
}

// Every real camera file: the capture time is its DateTimeOriginal, the camera's wall
// clock, as seconds read as UTC (as the device makes the record's capture date).
TEST(PhotoCheck, TheCaptureTimeOfRealCameraFilesIsTheirDateTimeOriginal) {
  QFile list(realFolder() + "expected.json");
  if (!list.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no " << list.fileName().toStdString();
  int checked = 0;
  for (const QJsonValue& entry : QJsonDocument::fromJson(list.readAll()).object().value("files").toArray()) {
    const QJsonObject file = entry.toObject();
    const QString name = file.value("file").toString();
    SCOPED_TRACE(name.toStdString());
    const QString original = file.value("expected").toObject().value("DateTimeOriginal").toString();
    QFile f(realFolder() + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const std::optional<int64_t> taken = exifCaptureTime(spanOf(bytes));
    if (original.isEmpty()) continue;
    const QDateTime wall = QDateTime::fromString(original, "yyyy:MM:dd HH:mm:ss");
    ASSERT_TRUE(wall.isValid());
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, QDateTime(wall.date(), wall.time(), QTimeZone::utc()).toSecsSinceEpoch());
    ++checked;
    // A record the device made of it: the same moment and length is the photo; another
    // moment, or another length, is not.
    PtpObjectInfoStruct record{};
    record.captureDate = uint64_t(*taken);
    record.objectCompressedSize = uint32_t(bytes.size());
    EXPECT_TRUE(photoBytesAreRecord(record, spanOf(bytes), false));
    record.captureDate += 3600;
    EXPECT_FALSE(photoBytesAreRecord(record, spanOf(bytes), false));
    record.captureDate -= 3600;
    record.objectCompressedSize += 1;
    EXPECT_FALSE(photoBytesAreRecord(record, spanOf(bytes), false));
  }
  EXPECT_GE(checked, 5);
}

// The simulator's shots, a JPEG and each maker's raw, and the JPEG a raw holds.
TEST(PhotoCheck, TheSimulatorsShotsAreTheirRecordsAndNotEachOthers) {
  for (uint32_t index : {0u, 4u, 9u, 14u, 19u}) {
    const devsim::DemoShot s = devsim::makeDemoShot(41, index, 1766000000 + index);
    SCOPED_TRACE(s.fileName);
    const devsim::DemoShot other = devsim::makeDemoShot(42, index, 1766000000 + index + 1000);
    const PtpObjectInfoStruct record = s.record();
    EXPECT_EQ(exifCaptureTime(s.file), s.captureTime);
    EXPECT_TRUE(photoBytesAreRecord(record, s.file, false));
    EXPECT_FALSE(photoBytesAreRecord(record, other.file, false));
    if (s.isRaw()) {
      EXPECT_TRUE(photoBytesAreRecord(record, s.jpeg, true));
      EXPECT_FALSE(photoBytesAreRecord(record, other.jpeg, true));
    }
  }
}

// Confirmed by what the record and the bytes both know, never contradicted.
TEST(PhotoCheck, BytesAreTheRecordsOnlyWhenConfirmedAndNotContradicted) {
  const devsim::DemoShot s = devsim::makeDemoShot(43, 1, 1766000100);
  const devsim::Bytes noExif = s.thumbnail;  // a JPEG without EXIF
  struct Case {
    const char* what;
    uint64_t captureDate;
    uint32_t size;
    const devsim::Bytes* bytes;
    bool extracted, same;
  } cases[] = {
      {"length and time agree", uint64_t(s.captureTime), uint32_t(s.file.size()), &s.file, false, true},
      {"time agrees, no size known", uint64_t(s.captureTime), 0, &s.file, false, true},
      {"time within the slack", uint64_t(s.captureTime + kPhotoCaptureSlackSeconds), 0, &s.file, false, true},
      {"time past the slack", uint64_t(s.captureTime + kPhotoCaptureSlackSeconds + 1), 0, &s.file, false, false},
      {"length agrees, no date known", 0, uint32_t(s.file.size()), &s.file, false, true},
      {"length differs", uint64_t(s.captureTime), uint32_t(s.file.size() + 1), &s.file, false, false},
      {"nothing to confirm it", 0, 0, &s.file, false, false},
      {"no EXIF, length agrees", uint64_t(s.captureTime), uint32_t(noExif.size()), &noExif, false, true},
      {"a cut JPEG without EXIF", uint64_t(s.captureTime), uint32_t(s.file.size()), &noExif, true, false},
      {"a cut JPEG whose time agrees", uint64_t(s.captureTime), 123, &s.jpeg, true, true},
  };
  for (const Case& c : cases) {
    PtpObjectInfoStruct record = s.record();
    record.captureDate = c.captureDate;
    record.objectCompressedSize = c.size;
    EXPECT_EQ(photoBytesAreRecord(record, *c.bytes, c.extracted), c.same) << c.what;
  }
  EXPECT_FALSE(photoBytesAreRecord(s.record(), {}, false)) << "no bytes";
}

// Any 64-bit capture date the device sends meets any file time without overflow: one far
// from the file's time, however far, contradicts it (run under UBSan, which stops at the
// overflow).
TEST(PhotoCheck, ADeviceDateOfAnySizeMeetsTheFilesTimeWithoutOverflow) {
  const devsim::DemoShot recent = devsim::makeDemoShot(44, 1, 1766000200);
  const devsim::DemoShot before1970 = devsim::makeDemoShot(44, 2, -86400 * 400);
  ASSERT_EQ(exifCaptureTime(before1970.file), before1970.captureTime);
  struct Case {
    const char* what;
    const devsim::DemoShot* shot;
    uint64_t captureDate;
  } cases[] = {
      {"just above 2^63 against a recent time", &recent, (uint64_t(1) << 63) + 5},
      {"2^63 against a recent time", &recent, uint64_t(1) << 63},
      {"the largest date against a recent time", &recent, UINT64_MAX},
      {"2^63 - 1 against a time before 1970", &before1970, uint64_t(INT64_MAX)},
      {"2^63 - 1 against a recent time", &recent, uint64_t(INT64_MAX)},
      {"just above 2^63 against a time before 1970", &before1970, (uint64_t(1) << 63) + 1},
  };
  for (const Case& c : cases) {
    PtpObjectInfoStruct record = c.shot->record();
    record.captureDate = c.captureDate;
    record.objectCompressedSize = 0;
    EXPECT_FALSE(photoBytesAreRecord(record, c.shot->file, false)) << c.what;
    record.objectCompressedSize = uint32_t(c.shot->file.size());  // the length agrees, the date does not
    EXPECT_FALSE(photoBytesAreRecord(record, c.shot->file, false)) << c.what;
  }
}

}  // namespace photo_check_test
