// The save folder joined by identity, through the real window against the simulator: a
// restarted device that reuses handles and names saves its photos beside the earlier
// ones. An earlier entry never opens a file this session saved under its name, the
// device is not asked for a photo whose handle or name this session gave another one,
// and two photos whose records cannot tell them apart keep a file each.
#include <optional>

#include "photo_identity_fixture.h"
#include "ptp/cache/cache_save_queue.h"

namespace save_folder_identity_test {

using namespace photo_identity;

// The same length, other bytes: a few bytes of the picture's data changed.
devsim::DemoShot repainted(devsim::DemoShot s) {
  for (size_t i = 0; i < 16; ++i) s.file[s.file.size() * 3 / 4 + i] ^= 0x5A;
  return s;
}

// No capture time in its EXIF (the dates blanked, as some cards' files have none); as long.
devsim::DemoShot undated(devsim::DemoShot s) {
  const std::string from = devsim::demoExifDate(s.captureTime), blank(from.size(), ' ');
  for (devsim::Bytes* bytes : {&s.file, &s.jpeg})
    for (auto at = std::search(bytes->begin(), bytes->end(), from.begin(), from.end()); at != bytes->end();
         at = std::search(at, bytes->end(), from.begin(), from.end()))
      at = std::copy(blank.begin(), blank.end(), at);
  return s;
}

// Two photos of one name that their records cannot tell apart (no capture date, one size),
// the second a second body's with its own thumbnail; name2 is where the second is saved.
struct AlikePair {
  devsim::DemoShot first, second;
  QString name, name2;
};
AlikePair alikePair(uint32_t index) {
  AlikePair p;
  p.first = devsim::makeDemoShot(kSeedBefore, index, 0);
  p.first.captureTime = 0;
  p.second = repainted(p.first);
  p.second.thumbnail = devsim::makeDemoShot(kSeedAfter, index, 0).thumbnail;
  p.name = QString::fromStdString(p.first.fileName);
  const qsizetype dot = p.name.lastIndexOf('.');
  p.name2 = p.name.left(dot) + "_2" + p.name.mid(dot);
  return p;
}

class SaveFolderIdentity : public PhotoIdentity {
 protected:
  // A session of its own saves the shot whole.
  void sessionSaves(const devsim::DemoShot& s) {
    connect(2);
    pushShot(s, true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(s, false) >= 0 && idle(); }, 120s));
    endSession();
  }
  // The files of the save folder, by name, once every save is done.
  std::map<QString, QByteArray> savedFiles() {
    EXPECT_TRUE(cacheWaitForSaves(60s));
    return contentsOf(save);
  }
  // Which photo each earlier row of that name opens, sorted: "first", "second" or "other".
  std::vector<std::string> earlierRowsOpen(const QString& name, const devsim::DemoShot& first,
                                           const devsim::DemoShot& second) {
    std::vector<std::string> opened;
    for (int row = 0; row < strip()->count(); ++row)
      if (strip()->isEarlier(row) && strip()->objectInfoAt(row)->fileName() == name) {
        const QByteArray shown = click(row, [] { return false; });
        opened.push_back(shown == bytesOf(first.file) ? "first" : shown == bytesOf(second.file) ? "second" : "other");
      }
    std::sort(opened.begin(), opened.end());
    return opened;
  }
};

// Session 1 shows a shot as a thumbnail only; the device restarts and session 2 shows
// another photo under the same handle and name, saved whole under that name or only
// shown as a thumbnail. A click on the earlier entry says the photo is no longer on the
// device: it neither opens the file saved under its name nor takes the device's photo
// for it, whether that photo is as long as the earlier one, or carries no capture time.
TEST_F(SaveFolderIdentity, AnEarlierEntryNeverOpensAnotherPhotoOfItsNameOrHandle) {
  struct Case {
    const char* what;
    int generation;
    bool sameLength;  // the later photo as long as the earlier one, neither with an EXIF time
    bool whole;       // the later photo saved whole, else only shown as a thumbnail
  };
  const Case cases[] = {
      {"another length, saved", 2, false, true},  {"same length, no EXIF time, saved", 2, true, true},
      {"same length, no EXIF time, thumbnail", 2, true, false},
      {"another length, saved (generation 1)", 1, false, true},
      {"same length, no EXIF time, saved (generation 1)", 1, true, true},
  };
  uint32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    do ++index;  // JPEGs: a raw's click asks for its preview
    while (devsim::makeDemoShot(kSeedBefore, index, 0).isRaw() || devsim::makeDemoShot(kSeedAfter, index, 0).isRaw());
    devsim::DemoShot earlier = devsim::makeDemoShot(kSeedBefore, index, kCaptureBefore + index);
    devsim::DemoShot later = devsim::makeDemoShot(kSeedAfter, index, kCaptureAfter + index);
    if (c.sameLength) {
      earlier = undated(earlier);
      later = undated(repainted(earlier));
      later.captureTime = kCaptureAfter + index;
    }
    ASSERT_FALSE(earlier.isRaw());
    later.fileName = earlier.fileName;
    later.handle = earlier.handle;
    ASSERT_NE(bytesOf(later.file), bytesOf(earlier.file));
    ASSERT_EQ(later.file.size() == earlier.file.size(), c.sameLength);

    connect(c.generation);
    pushShot(earlier, false);
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(earlier, false) >= 0 && idle(); }, 120s));
    endSession();

    const int questionsBefore = questions;
    connect(c.generation);  // the device restarted
    pushShot(later, c.whole);
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return questions == questionsBefore + 1 && idle() && rowOf(later, false) >= 0 && rowOf(earlier, true) >= 0; },
        120s));
    const auto savedBefore = savedFiles();
    if (c.whole) {
      ASSERT_EQ(savedBefore.at(QString::fromStdString(later.fileName)), bytesOf(later.file));
    }
    const int alertsBefore = int(alerts.size());
    const QByteArray shown = click(rowOf(earlier, true), [] { return false; });
    EXPECT_TRUE(shown.isEmpty()) << (shown == bytesOf(later.file) ? "the later photo was shown for the earlier entry"
                                                                   : "something was shown");
    ASSERT_EQ(int(alerts.size()), alertsBefore + 1);
    EXPECT_TRUE(alerts.back().contains(kNoLongerThere)) << alerts.back().toStdString();
    ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }));
    EXPECT_EQ(savedFiles(), savedBefore);
    // This session's own photo still opens.
    EXPECT_EQ(click(rowOf(later, false), [] { return false; }), bytesOf(later.file));
    endSession();
  }
}

// The records are dated, the files carry no EXIF time. Session 1 shows a shot as a
// thumbnail only; in session 2 the device holds, under that handle and name, a photo of the
// same length that it has not pushed: the restarted device's other photo, or (not
// restarted) the same one. A click on the earlier entry takes the device's object only
// when the device's own record for the handle is that photo: the other photo gives the
// "no longer on the device" alert and nothing is shown or saved; the same one opens.
TEST_F(SaveFolderIdentity, AnEarlierEntryTakesTheDevicesObjectOnlyWhenTheDevicesRecordIsThatPhoto) {
  struct Case {
    const char* what;
    int generation;
    bool restarted;
  };
  const Case cases[] = {
      {"restarted, another photo as long", 2, true},
      {"not restarted, the same photo", 2, false},
      {"restarted, another photo as long (generation 1)", 1, true},
      {"not restarted, the same photo (generation 1)", 1, false},
  };
  uint32_t index = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    do ++index;  // JPEGs: a raw's click asks for its preview
    while (devsim::makeDemoShot(kSeedBefore, index, 0).isRaw());
    const devsim::DemoShot earlier = undated(devsim::makeDemoShot(kSeedBefore, index, kCaptureBefore + index));
    devsim::DemoShot later = undated(repainted(earlier));
    later.captureTime = kCaptureAfter + index;
    ASSERT_EQ(later.file.size(), earlier.file.size());
    ASSERT_NE(bytesOf(later.file), bytesOf(earlier.file));
    const devsim::DemoShot& onCard = c.restarted ? later : earlier;

    connect(c.generation);
    pushShot(earlier, false);
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(earlier, false) >= 0 && idle(); }, 120s));
    endSession();

    const int questionsBefore = questions;
    connect(c.generation);
    keepOnCard(onCard);  // held on the card, not pushed
    ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && idle() && rowOf(earlier, true) >= 0; },
                                  120s));
    const auto savedBefore = savedFiles();
    const int alertsBefore = int(alerts.size());
    const QByteArray shown = click(rowOf(earlier, true), [] { return false; });
    ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }));
    if (c.restarted) {
      EXPECT_TRUE(shown.isEmpty()) << (shown == bytesOf(later.file) ? "the device's other photo was shown for the earlier entry"
                                                                     : "something was shown");
      ASSERT_EQ(int(alerts.size()), alertsBefore + 1);
      EXPECT_TRUE(alerts.back().contains(kNoLongerThere)) << alerts.back().toStdString();
      EXPECT_EQ(savedFiles(), savedBefore) << "the device's other photo was saved as the earlier entry's";
    } else {
      EXPECT_EQ(shown, bytesOf(earlier.file));
      EXPECT_EQ(int(alerts.size()), alertsBefore) << alerts.join('|').toStdString();
      EXPECT_EQ(savedFiles().at(QString::fromStdString(earlier.fileName)), bytesOf(earlier.file));
    }
    endSession();
  }
}

// Two photos of one name whose records cannot tell them apart (no capture date, as a Sony
// body's; the same size): the second one's bytes never replace the first one's file, with
// or without a restart of the viewer between them; it is saved beside it as "X_2". The
// same photo pushed again keeps one file. Each opens its own photo, in the session that
// pushed the second one and after the next "Load Session".
TEST_F(SaveFolderIdentity, PhotosTheRecordsCannotTellApartKeepAFileEach) {
  for (bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "the viewer restarted between them" : "one run of the viewer");
    const uint32_t index = restarted ? 7 : 8;
    devsim::DemoShot first = devsim::makeDemoShot(kSeedBefore, index, 0);
    ASSERT_FALSE(first.isRaw());
    first.captureTime = 0;
    devsim::DemoShot second = repainted(first);
    ASSERT_EQ(first.record().captureDate, 0u);
    const QString name = QString::fromStdString(first.fileName);
    const QString name2 = name.left(name.lastIndexOf('.')) + "_2" + name.mid(name.lastIndexOf('.'));

    connect(2);
    pushShot(first, true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(first, false) >= 0 && idle(); }, 120s));
    ASSERT_EQ(savedFiles().at(name), bytesOf(first.file));
    endSession();
    if (restarted) {
      SessionList::waitForFileWrites();
      const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
      ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
    }

    const int questionsAtSecond = questions;
    connect(2);  // a second body with the same numbering
    // "Load Session" answered, then the shooting goes on.
    ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsAtSecond + 1 && idle(); }, 120s));
    pushShot(second, true);
    // Its row comes with its thumbnail, before its whole file is read off the link: the
    // save is waited for as well, else an idle window may come first and nothing be queued yet.
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(second, false) >= 0 && idle(); }, 120s));
    kvtest::waitUntil([&] { return cacheSavesPending() == 0 && contentsOf(save).count(name2) != 0; }, 60s);
    auto saved = savedFiles();
    EXPECT_EQ(saved.at(name), bytesOf(first.file)) << "the first photo's file was given the second one's bytes";
    ASSERT_TRUE(saved.count(name2)) << "the second photo was not saved beside it";
    EXPECT_EQ(saved.at(name2), bytesOf(second.file));
    // The same photo pushed again: still one file of it.
    pushShot(second, true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }));
    const auto again = savedFiles();
    EXPECT_EQ(again, saved);
    // Each opens its own: this session's photo, and the earlier one "Load Session" brought.
    EXPECT_EQ(click(rowOf(second, false), [] { return false; }), bytesOf(second.file));
    ASSERT_GE(rowOf(first, true), 0);
    EXPECT_EQ(click(rowOf(first, true), [] { return false; }), bytesOf(first.file));
    endSession();

    // The next session: "Load Session" brings both back, and each opens its own.
    const int questionsAtThird = questions;
    connect(2);
    ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsAtThird + 1 && idle(); }, 120s));
    std::vector<QByteArray> opened;
    for (int row = 0; row < strip()->count(); ++row)
      if (strip()->isEarlier(row) && strip()->objectInfoAt(row)->fileName() == name)
        opened.push_back(click(row, [] { return false; }));
    std::sort(opened.begin(), opened.end());
    std::vector<QByteArray> expected{bytesOf(first.file), bytesOf(second.file)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(savedFiles(), saved);
    endSession();

    QDir(save).removeRecursively();
    QDir().mkpath(save);
    cacheClear();
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    QDir(Utilities::cacheFolderPath()).removeRecursively();
    QDir().mkpath(Utilities::cacheFolderPath());
    ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
  }
}

// The same two photos, the second one saved while "Load Session" is still being asked:
// the earlier entry the answer brings back is the first photo, which its row opens, and
// the next load still brings both back, each opening its own.
TEST_F(SaveFolderIdentity, APhotoSavedBeforeTheEarlierSessionIsLoadedIsNotTakenForIt) {
  const auto [first, second, name, name2] = alikePair(8);
  ASSERT_FALSE(first.isRaw());
  sessionSaves(first);

  const int questionsBefore = questions;
  bool savedWhileAsked = false;
  whileAsked = [&] {
    pushShot(second, true);
    savedWhileAsked = kvtest::waitUntil([&] { return contentsOf(save).count(name2) != 0 && cacheSavesPending() == 0; }, 120s);
  };
  connect(2);  // a second body with the same numbering
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && idle(); }, 120s));
  ASSERT_TRUE(savedWhileAsked) << "the second photo was not saved while the question was up";
  const auto saved = savedFiles();
  EXPECT_EQ(saved.at(name), bytesOf(first.file));
  EXPECT_EQ(saved.at(name2), bytesOf(second.file));
  ASSERT_GE(rowOf(second, false), 0);
  ASSERT_GE(rowOf(first, true), 0);
  {
    // The thumbnail the earlier row's entry keeps: the second photo's came first under a
    // record that could not tell them apart.
    PtpObjectInfoStruct record = *strip()->objectInfoAt(rowOf(first, true))->origObjectInfo();
    std::vector<uint8_t> thumb;
    if (cacheReadThumb(record, thumb) == 1) {
      EXPECT_NE(QByteArray(reinterpret_cast<const char*>(thumb.data()), qsizetype(thumb.size())), bytesOf(second.thumbnail))
          << "the earlier entry keeps the second photo's thumbnail";
    }
  }
  EXPECT_TRUE(click(rowOf(first, true), [] { return false; }) == bytesOf(first.file))
      << "the earlier entry did not open the first photo";
  EXPECT_TRUE(click(rowOf(second, false), [] { return false; }) == bytesOf(second.file));
  endSession();

  const int questionsAtThird = questions;
  connect(2);
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsAtThird + 1 && idle(); }, 120s));
  EXPECT_EQ(earlierRowsOpen(name, first, second), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(savedFiles(), saved);
  endSession();
}

// The second photo's save still waits on a slow folder when its session ends. Done while
// the next session asks "Load Session", that session brings back both earlier photos, each
// opening its own: the late one is its own session's, not taken for the first. Done only
// after the answer, it is told from the first too late for that session, and the next
// "Load Session" brings back both.
TEST_F(SaveFolderIdentity, APhotoAnEarlierSessionSavedLateStaysItsOwn) {
  for (bool doneWhileAsked : {true, false}) {
    SCOPED_TRACE(doneWhileAsked ? "saved while the question is up" : "saved after the answer");
    const auto [first, second, name, name2] = alikePair(doneWhileAsked ? 7 : 6);
    ASSERT_FALSE(first.isRaw());
    sessionSaves(first);

    int questionsBefore = questions;
    std::optional<kvtest::HeldFolder> slow(std::in_place, save.toStdString(), 120s);
    connect(2);  // a second body with the same numbering, onto a slow folder
    ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && idle(); }, 120s));
    // Another photo's save is held first: the second one's waits behind it, not yet told
    // from the first photo when the session ends.
    const devsim::DemoShot other = devsim::makeDemoShot(kSeedAfter, doneWhileAsked ? 9 : 10, kCaptureAfter);
    ASSERT_NE(other.fileName, first.fileName);
    pushShot(other, true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(other, false) >= 0 && slow->held(); }, 120s));
    pushShot(second, true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(second, false) >= 0 && cacheSavesWaiting() == 1; }, 120s));
    endSession();
    ASSERT_TRUE(slow->held() && cacheSavesWaiting() == 1) << "the second photo's save was not still waiting";

    auto savedLate = [&] {
      return kvtest::waitUntil([&] { return contentsOf(save).count(name2) != 0 && cacheSavesPending() == 0; }, 120s);
    };
    questionsBefore = questions;
    bool saved = false;
    if (doneWhileAsked) {
      whileAsked = [&] {
        slow->release();
        saved = savedLate();
      };
    }
    connect(2);
    ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && idle(); }, 120s));
    if (!doneWhileAsked) {
      slow->release();
      saved = savedLate();
      ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }));
      endSession();
      questionsBefore = questions;
      connect(2);
      ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && idle(); }, 120s));
    }
    ASSERT_TRUE(saved) << "the late save was not done";
    const auto files = savedFiles();
    EXPECT_EQ(files.at(name), bytesOf(first.file));
    EXPECT_EQ(files.at(name2), bytesOf(second.file));
    EXPECT_EQ(earlierRowsOpen(name, first, second), (std::vector<std::string>{"first", "second"}));
    endSession();
    slow.reset();
  }
}

}  // namespace save_folder_identity_test
