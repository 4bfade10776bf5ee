// Two bodies with one numbering whose records tell nothing apart (no capture date, one
// size for every photo), through the real window against the simulator: the second body's
// photo never takes over the first one's entry, thumbnail or saved photo, and a click on it
// asks the device for its own bytes.
#include "photo_identity_fixture.h"
#include "ptp/cache/cache_save_queue.h"

namespace look_alike_bodies_test {

using namespace photo_identity;

class LookAlikeBodies : public PhotoIdentity {
 protected:
  // The thumbnail the cache holds for a row's record (marked for an earlier row).
  QByteArray cachedThumbOf(int row) {
    PtpObjectInfoStruct r = *strip()->objectInfoAt(row)->origObjectInfo();
    std::vector<uint8_t> out;
    if (!cacheReadThumb(r, out)) return {};
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
  }
  std::vector<int> earlierRows(const QString& name) {
    std::vector<int> rows;
    for (int row = 0; row < strip()->count(); ++row)
      if (strip()->isEarlier(row) && strip()->objectInfoAt(row)->fileName() == name) rows.push_back(row);
    return rows;
  }
};

// Session 1 shows the first body's photo as a thumbnail and opens it (the device sends it
// whole; it is saved). Session 2, "Load Session" taken, shows the second body's photo of the
// same name, handle and size, its own thumbnail. The earlier row keeps the first photo's
// thumbnail and opens it; a click on the new row asks the device and opens the second
// photo, saved beside the first. Session 3 brings both back, each with its own.
TEST_F(LookAlikeBodies, ASecondBodysPhotoNeverTakesTheFirstOnesEntry) {
  devsim::DemoShot first = devsim::makeDemoShot(kSeedBefore, 3, 0);
  uint32_t index = 3;
  while (first.isRaw()) first = devsim::makeDemoShot(kSeedBefore, ++index, 0);  // a raw's click asks for its preview
  first.captureTime = 0;
  devsim::DemoShot second = first;
  for (size_t i = 0; i < 16; ++i) second.file[second.file.size() * 3 / 4 + i] ^= 0x5A;  // as long, other bytes
  second.thumbnail = devsim::makeDemoShot(kSeedAfter, index, 0).thumbnail;
  ASSERT_EQ(first.record().captureDate, 0u);
  ASSERT_NE(bytesOf(first.thumbnail), bytesOf(second.thumbnail));
  const QString name = QString::fromStdString(first.fileName);
  const qsizetype dot = name.lastIndexOf('.');
  const QString name2 = name.left(dot) + "_2" + name.mid(dot);

  connect(2);
  pushShot(first, false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(first, false) >= 0 && idle(); }, 120s));
  EXPECT_EQ(click(rowOf(first, false), [] { return false; }), bytesOf(first.file));
  ASSERT_TRUE(cacheWaitForSaves(60s));
  endSession();

  const int questionsBefore = questions;
  connect(2);  // the second body, the same numbering
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && idle(); }, 120s));
  pushShot(second, false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() >= 2 && idle(); }, 120s));
  const std::vector<int> before = earlierRows(name);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(cachedThumbOf(before[0]), bytesOf(first.thumbnail)) << "the earlier row took the second photo's thumbnail";
  int now = -1;
  for (int row = 0; row < strip()->count(); ++row)
    if (!strip()->isEarlier(row) && strip()->objectInfoAt(row)->fileName() == name) now = row;
  ASSERT_GE(now, 0);
  EXPECT_EQ(click(now, [] { return false; }), bytesOf(second.file)) << "the new row opened the first photo";
  EXPECT_EQ(click(before[0], [] { return false; }), bytesOf(first.file));
  ASSERT_TRUE(cacheWaitForSaves(60s));
  auto saved = contentsOf(save);
  EXPECT_EQ(saved[name], bytesOf(first.file));
  EXPECT_EQ(saved[name2], bytesOf(second.file));
  endSession();

  const int questionsThird = questions;
  connect(2);
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsThird + 1 && idle(); }, 120s));
  std::set<std::pair<QByteArray, QByteArray>> rows;
  for (int row : earlierRows(name)) rows.insert({cachedThumbOf(row), click(row, [] { return false; })});
  EXPECT_EQ(rows, (std::set<std::pair<QByteArray, QByteArray>>{{bytesOf(first.thumbnail), bytesOf(first.file)},
                                                               {bytesOf(second.thumbnail), bytesOf(second.file)}}));
  ASSERT_TRUE(cacheWaitForSaves(60s));
  EXPECT_EQ(contentsOf(save), saved);
  endSession();
}

}  // namespace look_alike_bodies_test
