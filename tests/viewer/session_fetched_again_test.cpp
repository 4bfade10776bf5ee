// An earlier session's photo fetched again from the device, through the real window against
// the simulator: the user removed its saved file, or the cache forgot the photo while its
// file stayed. The photo fetched for a row is that row's, saved under its own name when the
// name is free, and a file that already holds its very bytes under its name is taken as its
// own: the save folder never gets a second copy of a photo.
#include <QDir>
#include <QFile>

#include <map>
#include <vector>

#include "photo_identity_fixture.h"

namespace session_fetched_again_test {

using namespace photo_identity;

class SessionFetchedAgain : public PhotoIdentity {
 protected:
  void SetUp() override {
    PhotoIdentity::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(clearForNextCase());  // the save folder is compared whole
  }
  // The save folder's file names, for a message.
  std::string savedNames() {
    std::string names;
    for (const auto& [name, bytes] : contentsOf(save)) names += name.toStdString() + " ";
    return names;
  }
};

class SessionFetchedAgainGenerations : public SessionFetchedAgain, public ::testing::WithParamInterface<int> {};

// Three JPEGs (two with a capture date in their records, one without) come whole and are
// saved; the user removes their files from the save folder. At the next launch the restarted
// device still holds them under the same handles. A click on each earlier row opens its own
// photo and saves it again under the row's own plain name, once; with the device no longer
// holding them, each row then opens its photo from the save folder.
TEST_P(SessionFetchedAgainGenerations, APhotoFetchedAgainIsSavedOnceUnderItsRowsNameAndOpensFromThere) {
  const int generation = GetParam();
  std::vector<devsim::DemoShot> shots;
  uint32_t index = 40;
  while (shots.size() < 3) shots.push_back(nextJpeg(kSeedBefore, index, shots.size() < 2));
  connect(generation);
  for (const devsim::DemoShot& s : shots) pushShot(s, true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return rowsAndIdle(shots, false); }, 120s));
  ASSERT_TRUE(cacheWaitForSaves(60s));
  endSession();
  std::map<QString, QByteArray> expected;
  for (const devsim::DemoShot& s : shots) {
    const QString name = QString::fromStdString(s.fileName);
    ASSERT_TRUE(contentsOf(save)[name] == bytesOf(s.file)) << s.fileName << " was not saved under its name";
    expected[name] = bytesOf(s.file);
    ASSERT_TRUE(QFile::remove(save + "/" + name));  // the user deletes it
  }
  ASSERT_NO_FATAL_FAILURE(relaunch(false));

  const int questionsBefore = questions;
  connect(generation);  // the device restarted, still holding them
  for (const devsim::DemoShot& s : shots) keepOnCard(s);
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && rowsAndIdle(shots, true); }, 120s));
  for (const devsim::DemoShot& s : shots) {
    SCOPED_TRACE(s.fileName);
    EXPECT_TRUE(click(rowOf(s, true), [] { return false; }) == bytesOf(s.file)) << "the row did not open its photo";
  }
  ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }));
  ASSERT_TRUE(cacheWaitForSaves(60s));
  EXPECT_TRUE(contentsOf(save) == expected) << "saved: " << savedNames();

  for (const devsim::DemoShot& s : shots) sim->removeObject(s.handle);
  for (const devsim::DemoShot& s : shots) {
    SCOPED_TRACE(s.fileName + " (from the save folder)");
    EXPECT_TRUE(click(rowOf(s, true), [] { return false; }) == bytesOf(s.file))
        << "the row did not open its photo from the save folder";
  }
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
  ASSERT_TRUE(cacheWaitForSaves(60s));
  EXPECT_TRUE(contentsOf(save) == expected) << "saved: " << savedNames();
  endSession();
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, SessionFetchedAgainGenerations, ::testing::Values(1, 2));

// A photo saved whole; the cache then forgets it while its file stays in the save folder:
// the next launch had no session to offer and emptied the cache, or its prune let the
// photo's record go (the record with a capture date, or without). The device lists the
// photo again and a click opens it: the file under its name already holds these very
// bytes, so no copy is written beside it.
TEST_F(SessionFetchedAgain, APhotoWhoseVeryBytesAreSavedUnderItsNameIsNotSavedAgain) {
  const struct {
    const char* what;
    bool emptied;  // else the prune let its record go
    bool dated;
  } cases[] = {
      {"the cache emptied", true, true},
      {"the record let go", false, true},
      {"the record let go, undated", false, false},
  };
  uint32_t index = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const devsim::DemoShot shot = nextJpeg(kSeedBefore, index, c.dated);
    const QString name = QString::fromStdString(shot.fileName);
    connect(2);
    pushShot(shot, true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(shot, false) >= 0 && idle(); }, 120s));
    ASSERT_TRUE(cacheWaitForSaves(60s));
    endSession();
    ASSERT_TRUE(contentsOf(save)[name] == bytesOf(shot.file));

    SessionList::waitForFileWrites();
    const QDir cacheFolder(Utilities::cacheFolderPath());
    if (c.emptied) {
      QFile::remove(SessionList::sessionFilePath());  // nothing to offer: the cache is cleared
    } else {
      ASSERT_NO_FATAL_FAILURE(ageCacheFiles(name));
    }
    ASSERT_NO_FATAL_FAILURE(relaunch(!c.emptied));
    const int questionsBefore = questions;
    connect(2);
    ASSERT_TRUE(kvtest::waitUntil([&] {
      return idle() && (c.emptied ? !cacheFolder.exists(name + ".obj") : questions == questionsBefore + 1);
    }, 60s));
    ASSERT_EQ(rowOf(shot, true), -1);

    pushShot(shot, false);  // listed again, its thumbnail only
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(shot, false) >= 0 && idle(); }, 120s));
    EXPECT_TRUE(click(rowOf(shot, false), [] { return false; }) == bytesOf(shot.file)) << "the photo did not open";
    ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }));
    ASSERT_TRUE(cacheWaitForSaves(60s));
    EXPECT_TRUE(contentsOf(save) == (std::map<QString, QByteArray>{{name, bytesOf(shot.file)}}))
        << "saved: " << savedNames();
    endSession();

    ASSERT_NO_FATAL_FAILURE(clearForNextCase());
  }
}

}  // namespace session_fetched_again_test
