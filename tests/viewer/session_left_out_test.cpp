// "Load Session" through the real window against the simulator, after a session whose
// photos left neither a thumbnail nor a saved file (a crash after their records were
// written and before either was, or files removed since), or whose records the next
// launch's prune let go: the photos it can bring back come back, and one alert says how
// many are only in the save folder and how many it could not bring back.
#include "photo_identity_fixture.h"

namespace session_left_out_test {

using namespace photo_identity;

class SessionLeftOut : public PhotoIdentity {};

TEST_F(SessionLeftOut, LoadSessionSaysOnceHowManyPhotosItCouldNotBringBack) {
  enum class Loss { Files, Records, RecordsAndFirstSaved };
  struct Case {
    const char* what;
    int lost;
    Loss how;
    const char* says;  // nullptr: no alert at all
    const char* alsoSays;
    const char* neverSays;
  } cases[] = {
      {"none lost", 0, Loss::Files, nullptr, nullptr, nullptr},
      {"one lost", 1, Loss::Files, "1 photo of the previous session could not be brought back", nullptr,
       "save folder:"},
      {"two lost", 2, Loss::Files, "2 photos of the previous session could not be brought back", nullptr,
       "save folder:"},
      {"two records pruned", 2, Loss::Records, "2 photos of the previous session are only in the save folder",
       nullptr, "could not be brought back"},
      {"two records pruned, the first's saved file removed since", 2, Loss::RecordsAndFirstSaved,
       "1 photo of the previous session is only in the save folder",
       "1 photo of the previous session could not be brought back", nullptr},
  };
  uint32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<devsim::DemoShot> shots;
    while (shots.size() < 3) shots.push_back(nextJpeg(kSeedBefore, index));
    connect(2);
    for (const devsim::DemoShot& s : shots) pushShot(s, true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowsAndIdle(shots, false); }, 120s));
    endSession();
    ASSERT_TRUE(cacheWaitForSaves(60s));
    SessionList::waitForFileWrites();
    for (int i = 0; i < c.lost; ++i) {
      const QString name = QString::fromStdString(shots[size_t(i)].fileName);
      if (c.how == Loss::Files) {
        // What a crash between a photo's record and its files leaves: the record (and the
        // name its identity took), neither its thumbnail nor its saved file.
        ASSERT_TRUE(QFile::remove(save + "/" + name)) << name.toStdString();
        ASSERT_TRUE(QFile::remove(Utilities::cacheFolderPath() + "/" + name + ".thumb")) << name.toStdString();
      } else {
        if (c.how == Loss::RecordsAndFirstSaved && i == 0) {
          ASSERT_TRUE(QFile::remove(save + "/" + name));
        }
        // Its cache files untouched for more than three days (the session was reopened since).
        ASSERT_NO_FATAL_FAILURE(ageCacheFiles(name));
      }
    }
    // The next launch: the cache folder's prune, then the load, as start-up runs them.
    cacheLoad(nullptr, nullptr);
    Utilities::checkCacheSize();
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
    // What the prune kept of the photos it let go, made as old as the prune lets it be: the
    // load below names them, which keeps them for as long as a session names them.
    auto retiredStems = [&] {
      QStringList stems;
      for (int i = 0; i < c.lost && c.how != Loss::Files; ++i)
        stems << Utilities::cacheFolderPath() + "/Retired/" + QString::fromStdString(shots[size_t(i)].fileName) +
                     ".gone";
      return stems;
    };
    for (const QString& stem : retiredStems()) {
      QFile f(stem);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << stem.toStdString();
      ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3).addSecs(-60),
                                QFileDevice::FileModificationTime));
    }

    const int questionsBefore = questions;
    const qsizetype alertsBefore = alerts.size();
    connect(2);
    ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && idle(); }, 120s));
    int earlierRows = 0;
    for (int row = 0; row < strip()->count(); ++row) earlierRows += strip()->isEarlier(row);
    EXPECT_EQ(earlierRows, 3 - c.lost);
    if (c.says) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return alerts.size() > alertsBefore; }, 60s)) << "nothing was said";
    }
    // Answered by then: a second one would have come with it, from the same step.
    ASSERT_TRUE(kvtest::waitUntil([&] { return idle() && kvtest::visibleAlerts().empty(); }, 60s));
    const QStringList said = alerts.mid(alertsBefore);
    if (!c.says) {
      EXPECT_TRUE(said.isEmpty()) << said.join(" | ").toStdString();
    } else {
      ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
      EXPECT_TRUE(said.front().contains(QString::fromUtf8(c.says))) << said.front().toStdString();
      if (c.alsoSays) {
        EXPECT_TRUE(said.front().contains(QString::fromUtf8(c.alsoSays))) << said.front().toStdString();
      }
      if (c.neverSays) {
        EXPECT_FALSE(said.front().contains(QString::fromUtf8(c.neverSays))) << said.front().toStdString();
      }
    }
    endSession();
    // The session that named them was loaded: the next launch's prune keeps them.
    cacheLoad(nullptr, nullptr);
    Utilities::checkCacheSize();
    for (const QString& stem : retiredStems()) EXPECT_TRUE(QFile::exists(stem)) << stem.toStdString();

    ASSERT_NO_FATAL_FAILURE(clearForNextCase());
  }
}

}  // namespace session_left_out_test
