// "Load Session"'s word on the photos whose records the cache let go, through the real window
// against the simulator: a photo is counted in the save folder only by a file that is its
// own, not by another photo's file of its name (one saved since its own file was removed,
// or one in a save folder chosen since), and a photo whose file stays in the save folder it
// was saved to is never told lost.
#include <QDir>
#include <QFile>

#include "photo_identity_fixture.h"

namespace session_let_go_count_test {

using namespace photo_identity;

class SessionLetGoCount : public PhotoIdentity {
 protected:
  void useSaveFolder(const QString& folder) {
    save = folder;
    UserDefaults::standardUserDefaults().setObject(save, kDefaultsSaveFolderPath);
  }
  // The next launch, its save folder `folder`, with the prune.
  void relaunchInto(const QString& folder) {
    useSaveFolder(folder);
    relaunch(true);
  }
  // A session that loads the earlier one: what it said of it, once the load is over.
  QStringList loadSession() {
    const int questionsBefore = questions;
    const qsizetype alertsBefore = alerts.size();
    connect(2);
    EXPECT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && idle(); }, 120s));
    kvtest::waitUntil([&] { return alerts.size() > alertsBefore; }, 10s);
    EXPECT_TRUE(kvtest::waitUntil([&] { return idle() && kvtest::visibleAlerts().empty(); }, 60s));
    return alerts.mid(alertsBefore);
  }
  void sessionSaves(const devsim::DemoShot& s) {
    pushShot(s, true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(s, false) >= 0 && idle(); }, 120s));
    ASSERT_TRUE(cacheWaitForSaves(60s));
  }
};

// A JPEG saved whole in the save folder; its record is then let go by the prune. What became
// of its file:
// - removed by the user, and a later photo of the name (a second body's) saved under it;
// - removed by the user, and the save folder changed to one that holds another photo of the
//   name;
// - still in the save folder it was saved to, and the save folder changed to an empty one.
// The first two photos are lost, never "only in the save folder"; the third is not lost.
TEST_F(SessionLetGoCount, APhotoIsCountedSavedOnlyByItsOwnFileAndNeverLostForAFolderChange) {
  enum class Then { LaterPhotoTookTheName, FolderChangedToAnotherPhotoOfTheName, FolderChangedItsFileStays };
  const struct {
    const char* what;
    Then then;
    const char* says;
    const char* neverSays;
  } cases[] = {
      {"a later photo took the freed name", Then::LaterPhotoTookTheName,
       "1 photo of the previous session could not be brought back", "only in the save folder"},
      {"the save folder changed to one holding another photo of the name", Then::FolderChangedToAnotherPhotoOfTheName,
       "1 photo of the previous session could not be brought back", "only in the save folder"},
      {"the save folder changed, its file stays in the earlier one", Then::FolderChangedItsFileStays,
       "1 photo of the previous session", "could not be brought back"},
  };
  const QString first = save, other = save + "-other";
  ASSERT_NO_FATAL_FAILURE(clearForNextCase({other}));
  uint32_t index = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const devsim::DemoShot shot = nextJpeg(kSeedBefore, index);
    devsim::DemoShot later = devsim::makeDemoShot(kSeedAfter, index, kCaptureAfter + index);
    later.fileName = shot.fileName;  // a second body with the same numbering
    const QString name = QString::fromStdString(shot.fileName);
    ASSERT_TRUE(QDir().mkpath(other));

    connect(2);
    sessionSaves(shot);
    endSession();
    ASSERT_TRUE(contentsOf(first)[name] == bytesOf(shot.file));
    ASSERT_NO_FATAL_FAILURE(ageCacheFiles(name));
    QStringList said;
    if (c.then == Then::LaterPhotoTookTheName) {
      ASSERT_TRUE(QFile::remove(first + "/" + name));
      ASSERT_NO_FATAL_FAILURE(relaunchInto(first));
      said = loadSession();
      sessionSaves(later);
      endSession();
      ASSERT_TRUE(contentsOf(first)[name] == bytesOf(later.file)) << "the later photo did not take the freed name";
      ASSERT_NO_FATAL_FAILURE(relaunchInto(first));
    } else {
      if (c.then == Then::FolderChangedToAnotherPhotoOfTheName) {
        ASSERT_TRUE(QFile::remove(first + "/" + name));
        QFile f(other + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytesOf(later.file)), qint64(later.file.size()));
      }
      ASSERT_NO_FATAL_FAILURE(relaunchInto(other));
    }
    said = loadSession();
    ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
    EXPECT_TRUE(said.front().contains(QString::fromUtf8(c.says))) << said.front().toStdString();
    EXPECT_FALSE(said.front().contains(QString::fromUtf8(c.neverSays))) << said.front().toStdString();
    endSession();

    useSaveFolder(first);
    ASSERT_NO_FATAL_FAILURE(clearForNextCase({other}));
  }
}

}  // namespace session_let_go_count_test
