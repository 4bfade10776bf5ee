// Downloads into memory, thumbnails, the cache folder's pruning and clearing, and the save
// folder kept across launches.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <string>

#include "model/command_runner.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "platform/worker_threads.h"
#include "ptp/cache/cache.h"
#include "support/hung_folder.h"
#include "support/qt_test_support.h"
#include "tests/app/gui_answers.h"
#include "tests/model/model_test_support.h"

namespace {

PtpObjectInfoStruct record(const std::string& name, uint32_t handle, uint32_t size = 100) {
  PtpObjectInfoStruct r{};
  r.objectId = handle;
  r.objectFormat = 0x3801;
  r.objectCompressedSize = size;
  r.imagePixWidth = 640;
  objectInfoSetFileName(r, name);
  return r;
}

void touch(const QString& path, int ageSeconds) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

QByteArray encode(const QImage& img, const char* format) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, format);
  return out;
}

class UtilitiesCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    Paths::setDocumentsDirectory(root.path());
    QDir().mkpath(Utilities::cacheFolderPath());
    save = root.path() + "/Photos";
    QDir().mkpath(save);
    ASSERT_EQ(cacheLoad(Utilities::cacheFolderPath().toUtf8().constData(), save.toUtf8().constData()), 1);
    Command::setGraceTime(60);
  }
  void TearDown() override {
    Utilities::setFolderChooser(nullptr);
    cacheLoad(nullptr, nullptr);
    UserDefaults::standardUserDefaults().removeObject(kDefaultsSandboxBookmark);
    UserDefaults::standardUserDefaults().removeObject(kDefaultsSaveFolderPath);
    Paths::setDocumentsDirectory(QString());
    Command::setGraceTime(1.0);
  }
  // A new launch as start-up makes it: the process's memory gone, the prune, then the load.
  void relaunch() {
    cacheLoad(nullptr, nullptr);
    cacheClear();
    Utilities::checkCacheSize();
    ASSERT_EQ(cacheLoad(Utilities::cacheFolderPath().toUtf8().constData(), save.toUtf8().constData()), 1);
  }
  // The file last modified `days` days (and a minute) ago.
  static void age(const QString& path, int days) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-days).addSecs(-60),
                              QFileDevice::FileModificationTime));
  }
  QTemporaryDir root;
  QString save;
};

}  // namespace

TEST_F(UtilitiesCache, AnyCachedImagePrefersTheModifiedJpegAndNeedsNoDevice) {
  const PtpObjectInfoStruct r = record("IMG_0001.JPG", 11);
  QByteArray out("untouched");
  EXPECT_EQ(Utilities::getAnyCachedImage(r, out), ERROR_GENERAL);
  EXPECT_EQ(out, "untouched");
  const std::vector<uint8_t> object{1, 2, 3}, modified{9, 9};
  ASSERT_TRUE(cacheStoreObject(r, object));
  ASSERT_EQ(Utilities::getAnyCachedImage(r, out), PTP_RC_OK);
  EXPECT_EQ(out, QByteArray("\x01\x02\x03", 3));
  ASSERT_EQ(cacheStoreModifiedJpeg(r, modified), 1);
  ASSERT_EQ(Utilities::getAnyCachedImage(r, out), PTP_RC_OK);
  EXPECT_EQ(out, QByteArray("\x09\x09", 2));
}

TEST_F(UtilitiesCache, DownloadOfAnObjectTooLargeLeavesTheOutputAlone) {
  const PtpObjectInfoStruct big = record("BIG.JPG", 12, 5120001);
  QByteArray out("untouched");
  EXPECT_EQ(Utilities::downloadImage(big, out, 1), ERROR_TOO_LARGE);
  EXPECT_EQ(out, "untouched");
  // A cached object comes back by either version without the device.
  const PtpObjectInfoStruct r = record("IMG_0002.JPG", 13, 3);
  ASSERT_TRUE(cacheStoreObject(r, std::vector<uint8_t>{4, 5, 6}));
  ASSERT_EQ(Utilities::downloadImage(r, out, 1), PTP_RC_OK);
  EXPECT_EQ(out.size(), 3);
}

TEST_F(UtilitiesCache, ThumbnailsKeepTheFormatAndFitTheSize) {
  QImage img(400, 200, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  for (const char* format : {"jpeg", "png"}) {
    const QByteArray thumb = Utilities::thumbnailWithData(encode(img, format), 100);
    ASSERT_FALSE(thumb.isEmpty()) << format;
    QBuffer b;
    b.setData(thumb);
    QImageReader reader(&b);
    EXPECT_EQ(reader.format(), QByteArray(format));
    EXPECT_EQ(reader.size(), QSize(100, 50)) << format;
  }
  // Smaller than the limit: the size stays.
  QBuffer b;
  b.setData(Utilities::thumbnailWithData(encode(img, "png"), 1000));
  EXPECT_EQ(QImageReader(&b).size(), QSize(400, 200));
  EXPECT_TRUE(Utilities::thumbnailWithData(QByteArray("not an image"), 100).isEmpty());
  EXPECT_TRUE(Utilities::thumbnailWithData(encode(img, "jpeg").left(40), 100).isEmpty());
}

TEST_F(UtilitiesCache, PruningRemovesOnlyOldFilesOfTheCache) {
  const QString dir = root.path() + "/prune";
  QDir().mkpath(dir);
  touch(dir + "/old.obj", 259201);
  touch(dir + "/old.thumb", 400000);
  touch(dir + "/recent.obj", 2 * 86400);
  touch(dir + "/holiday.jpg", 400000);  // the user's, whatever its age
  QDir().mkpath(dir + "/sub.obj");
  EXPECT_TRUE(Utilities::checkCacheSize(1, dir));
  EXPECT_FALSE(QFile::exists(dir + "/old.obj"));
  EXPECT_FALSE(QFile::exists(dir + "/old.thumb"));
  EXPECT_TRUE(QFile::exists(dir + "/recent.obj"));
  EXPECT_TRUE(QFile::exists(dir + "/holiday.jpg"));
  EXPECT_TRUE(QDir(dir + "/sub.obj").exists());
}

TEST_F(UtilitiesCache, PruningKeepsWhichSavedFilesARecordOwnsAsLongAsTheRecord) {
  // Two objects of one name: the second one's photo was saved as IMG_0009_2.JPG a week
  // ago; its record was rewritten since (a new rating).
  const PtpObjectInfoStruct older = record("IMG_0009.JPG", 20), newer = record("IMG_0009.JPG", 21);
  PtpObjectInfoStruct newerDated = newer;
  newerDated.captureDate = 2000;
  ASSERT_TRUE(cacheStoreObject(older, std::vector<uint8_t>{1}));
  ASSERT_EQ(cacheStoreRecord(newerDated), 1);
  ASSERT_TRUE(cacheStoreObject(newerDated, std::vector<uint8_t>{2}));
  const QString cache = Utilities::cacheFolderPath();
  for (const QString& name : QDir(cache).entryList(QDir::Files)) {
    QFile f(cache + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-7), QFileDevice::FileModificationTime));
  }
  newerDated.rating = 4;
  ASSERT_EQ(cacheStoreRecord(newerDated), 1);
  touch(cache + "/gone.JPG.saved", 0);  // its record is gone

  EXPECT_TRUE(Utilities::checkCacheSize(1, cache));
  EXPECT_FALSE(QFile::exists(cache + "/gone.JPG.saved"));
  ASSERT_EQ(cacheLoad(cache.toUtf8().constData(), save.toUtf8().constData()), 1);
  QByteArray out;
  ASSERT_EQ(Utilities::getAnyCachedImage(newerDated, out), PTP_RC_OK);
  EXPECT_EQ(out, QByteArray(1, 2));
}

// Two bodies with one numbering and no capture dates. A session row names the first body's
// photo by the cache's mark ("copy" in handles.dat); three days on, a launch's prune lets
// its record go, and the second body's photo of that name, handle and size comes. The row
// shows nothing, never the later photo, at this launch and the next.
TEST_F(UtilitiesCache, ARowWhoseRecordThePruneLetGoNeverShowsALaterLookAlike) {
  auto thumbOf = [](PtpObjectInfoStruct r) {
    std::vector<uint8_t> out;
    return cacheReadThumb(r, out) == 1 ? std::string(out.begin(), out.end()) : std::string("(nothing)");
  };
  const std::string secondPhoto(4000, 'b');
  auto objectOf = [&](const PtpObjectInfoStruct& r) {
    std::vector<uint8_t> out;
    if (cacheReadObject(r, out) != 1) return std::string("(nothing)");
    return std::string(out.begin(), out.end()) == secondPhoto ? std::string("second body's photo") : "other bytes";
  };
  auto bytesOf = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const QString cache = Utilities::cacheFolderPath();
  const PtpObjectInfoStruct first = record("IMG_0001.JPG", 5, 4000), second = first;
  ASSERT_EQ(cacheStoreRecord(first), 1);
  ASSERT_EQ(cacheStoreThumb(first, bytesOf("first body's thumbnail")), 1);
  PtpObjectInfoStruct row{};
  ASSERT_EQ(cacheGetPhotoRecord(first, &row), 1);
  ASSERT_EQ(thumbOf(row), "first body's thumbnail");
  for (const QString& name : QDir(cache).entryList(QDir::Files)) {
    QFile f(cache + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-4), QFileDevice::FileModificationTime));
  }

  relaunch();
  ASSERT_EQ(cacheCount(), 0u);
  ASSERT_EQ(cacheStoreRecord(second), 1);
  ASSERT_EQ(cacheStoreThumb(second, bytesOf("second body's thumbnail")), 1);
  ASSERT_TRUE(cacheStoreObject(second, bytesOf(secondPhoto)));
  EXPECT_EQ(thumbOf(second), "second body's thumbnail");
  EXPECT_EQ(thumbOf(row), "(nothing)") << "the row shows the later photo's thumbnail";
  EXPECT_EQ(objectOf(row), "(nothing)") << "the row opens the later photo";
  relaunch();
  EXPECT_EQ(thumbOf(row), "(nothing)");
  EXPECT_EQ(objectOf(row), "(nothing)");
  EXPECT_EQ(thumbOf(second), "second body's thumbnail");
  EXPECT_EQ(objectOf(second), "second body's photo");
}

// What the cache keeps of a photo whose record the prune let go (its retired stem, with the
// names of its saved files) lasts as long as a session may name it, and no longer: a launch
// three days on removes it, so that the launches of later months never read it again.
TEST_F(UtilitiesCache, WhatThePruneKeepsOfAPhotoItLetGoGoesWhenNoSessionCanNameIt) {
  const QString cache = Utilities::cacheFolderPath();
  PtpObjectInfoStruct saved = record("IMG_0005.JPG", 5), shown = record("IMG_0006.JPG", 6);
  ASSERT_TRUE(cacheStoreObject(saved, std::vector<uint8_t>{5}));
  ASSERT_EQ(cacheStoreThumb(shown, std::vector<uint8_t>{6}), 1);
  PtpObjectInfoStruct row{};
  ASSERT_EQ(cacheGetPhotoRecord(shown, &row), 1);  // a session's row names it
  for (const QString& name : QDir(cache).entryList(QDir::Files)) ASSERT_NO_FATAL_FAILURE(age(cache + "/" + name, 4));

  relaunch();
  ASSERT_EQ(cacheCount(), 0u);
  // Kept, with the saved file's name, for a session that may name them.
  ASSERT_TRUE(QFile::exists(cache + "/Retired/IMG_0005.JPG.gone"));
  ASSERT_TRUE(QFile::exists(cache + "/Retired/IMG_0006.JPG.gone"));
  QFile kept(cache + "/Retired/IMG_0005.JPG.gone");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_TRUE(kept.readAll().contains("IMG_0005.JPG"));
  EXPECT_TRUE(QFile::exists(save + "/IMG_0005.JPG"));

  // Three days on, with no session loaded that names them.
  ASSERT_NO_FATAL_FAILURE(age(cache + "/Retired/IMG_0005.JPG.gone", 3));
  ASSERT_NO_FATAL_FAILURE(age(cache + "/Retired/IMG_0006.JPG.gone", 3));
  relaunch();
  EXPECT_FALSE(QFile::exists(cache + "/Retired/IMG_0005.JPG.gone")) << "kept for good";
  EXPECT_FALSE(QFile::exists(cache + "/Retired/IMG_0006.JPG.gone")) << "kept for good";
  EXPECT_TRUE(QFile::exists(save + "/IMG_0005.JPG")) << "the saved photo went with what the cache kept";
}

// A photo's retired stem, where this build keeps it and beside the records, where an earlier
// build left it: either way no later photo of the name takes the stem (a session row names
// it), "Load Session" still tells the photo's saved file, a launch three days on removes it,
// and Clear Cache at once.
TEST_F(UtilitiesCache, ARetiredStemIsHonouredCountedPrunedAndClearedWhereverABuildLeftIt) {
  const QString cache = Utilities::cacheFolderPath();
  auto thumbOf = [](PtpObjectInfoStruct r) {
    std::vector<uint8_t> out;
    return cacheReadThumb(r, out) == 1 ? std::string(out.begin(), out.end()) : std::string("(nothing)");
  };
  const struct Case {
    const char* what;
    QString folder;  // where the retired stems' files are
  } cases[] = {{"in the retired stems' folder", cache + "/Retired"}, {"beside the records (an earlier build)", cache}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString gone = c.folder + "/IMG_0007.JPG.gone";
    const PtpObjectInfoStruct first = record("IMG_0007.JPG", 7, 4000), later = first;
    ASSERT_EQ(cacheStoreRecord(first), 1);
    ASSERT_TRUE(cacheStoreObject(first, std::vector<uint8_t>(4000, 1)));
    ASSERT_EQ(cacheStoreThumb(first, std::vector<uint8_t>{'a'}), 1);
    PtpObjectInfoStruct row{};
    ASSERT_EQ(cacheGetPhotoRecord(first, &row), 1);  // a session's row names it
    for (const QString& name : QDir(cache).entryList(QDir::Files)) ASSERT_NO_FATAL_FAILURE(age(cache + "/" + name, 4));
    relaunch();  // the prune lets the record go
    ASSERT_EQ(cacheCount(), 0u);
    ASSERT_TRUE(QFile::exists(cache + "/Retired/IMG_0007.JPG.gone"));
    ASSERT_EQ(QDir(cache).entryList({"*.gone"}, QDir::Files), QStringList{}) << "a retired stem beside the records";
    if (c.folder != cache + "/Retired")
      ASSERT_TRUE(QFile::rename(cache + "/Retired/IMG_0007.JPG.gone", gone));
    relaunch();

    EXPECT_EQ(cacheSavedFilesLetGo(row), std::vector<std::string>{save.toStdString() + "//IMG_0007.JPG"});
    ASSERT_EQ(cacheStoreRecord(later), 1);
    ASSERT_EQ(cacheStoreThumb(later, std::vector<uint8_t>{'b'}), 1);
    EXPECT_EQ(thumbOf(later), "b");
    EXPECT_EQ(thumbOf(row), "(nothing)") << "a later photo took the retired stem";
    EXPECT_FALSE(QFile::exists(cache + "/IMG_0007.JPG.thumb")) << "a later photo took the retired stem";

    // Three days on, with no session loaded that names it.
    ASSERT_NO_FATAL_FAILURE(age(gone, 3));
    relaunch();
    EXPECT_FALSE(QFile::exists(gone)) << "kept for good";
    EXPECT_TRUE(QFile::exists(save + "/IMG_0007.JPG"));

    touch(c.folder + "/IMG_0008.JPG.gone", 0);
    Utilities::clearCache();
    ASSERT_TRUE(kvtest::waitUntil([] { return cacheCount() == 0 && Command::currentCommand() == nullptr; }));
    EXPECT_FALSE(QFile::exists(c.folder + "/IMG_0008.JPG.gone")) << "left by Clear Cache";
    QDir(save).removeRecursively();
    QDir().mkpath(save);
    relaunch();
  }
}

TEST_F(UtilitiesCache, ClearingEmptiesTheCacheButKeepsFilesItDidNotWrite) {
  const PtpObjectInfoStruct r = record("IMG_0003.JPG", 14);
  ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_EQ(cacheStoreThumb(r, std::vector<uint8_t>{1, 2}), 1);
  // A photo deleted after a row named it: its stem is kept from later photos until cleared.
  const PtpObjectInfoStruct deleted = record("IMG_0004.JPG", 15);
  PtpObjectInfoStruct row{};
  ASSERT_EQ(cacheStoreRecord(deleted), 1);
  ASSERT_EQ(cacheGetPhotoRecord(deleted, &row), 1);
  ASSERT_EQ(cacheDelete(row), 1);
  ASSERT_TRUE(QFile::exists(Utilities::cacheFolderPath() + "/Retired/IMG_0004.JPG.gone"));
  const QString mine = Utilities::cacheFolderPath() + "/keep-me.jpg";
  touch(mine, 0);
  ASSERT_GT(cacheCount(), 0u);
  Utilities::clearCache();
  ASSERT_TRUE(kvtest::waitUntil([] { return cacheCount() == 0 && Command::currentCommand() == nullptr; }));
  const QStringList left = QDir(Utilities::cacheFolderPath()).entryList(QDir::Files);
  EXPECT_EQ(left, QStringList{"keep-me.jpg"});
  EXPECT_TRUE(QDir(Utilities::cacheFolderPath() + "/Retired").entryList(QDir::Files).isEmpty());
  // A removed folder comes back.
  QDir(Utilities::cacheFolderPath()).removeRecursively();
  Utilities::clearCache();
  ASSERT_TRUE(kvtest::waitUntil([] { return QDir(Utilities::cacheFolderPath()).exists(); }));
}

TEST_F(UtilitiesCache, SaveFolderIsKeptAcrossLaunchesAndAskedForWhenGone) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  int asked = 0;
  QString answer = save;
  Utilities::setFolderChooser([&] {
    ++asked;
    return answer;
  });
  // First launch: nothing kept, the user is asked; the folder is kept once checked.
  Utilities::checkFolderAccess();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return defaults.stringForKey(kDefaultsSaveFolderPath) == QFileInfo(save).absoluteFilePath(); }));
  // Next launch: the kept folder is used without asking.
  Utilities::checkFolderAccess();
  EXPECT_EQ(asked, 1);
  // The folder is gone: asked again; a cancel changes nothing.
  QDir(save).removeRecursively();
  answer.clear();
  Utilities::checkFolderAccess();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(defaults.stringForKey(kDefaultsSaveFolderPath), QFileInfo(save).absoluteFilePath());
  // A folder that cannot be used is refused with a message, and nothing is kept.
  modeltest::AlertAnswerer answerer;
  answer = root.path() + "/does-not-exist";
  Utilities::selectSaveDataDirectory();
  EXPECT_EQ(defaults.stringForKey(kDefaultsSaveFolderPath), QFileInfo(save).absoluteFilePath());
  ASSERT_TRUE(kvtest::waitUntil([&] { return !answerer.seen().empty(); }));
  EXPECT_TRUE(answerer.seen().front().information.startsWith("Failed to save sandbox data: "));
}

TEST_F(UtilitiesCache, TheCacheFolderIsNeverTakenAsTheSaveFolderSoACacheFileNeverReplacesAPhoto) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const QString cache = Utilities::cacheFolderPath();
  QString answer = save;
  int asked = 0;
  Utilities::setFolderChooser([&] {
    ++asked;
    return answer;
  });
  Utilities::selectSaveDataDirectory();
  const std::string kept = QFileInfo(save).absoluteFilePath().toStdString();
  ASSERT_TRUE(kvtest::waitUntil([&] { return defaults.stringForKey(kDefaultsSaveFolderPath).toStdString() == kept; }));
  ASSERT_TRUE(Utilities::waitForCacheLoad(std::chrono::seconds(30)));

  // The user picks the cache folder, by its own name or by another way to it.
  ASSERT_TRUE(QFile::link(cache, root.path() + "/to-cache"));
  for (const QString& pick : {cache, root.path() + "/to-cache", cache + "/."}) {
    modeltest::AlertAnswerer answerer(QStringLiteral("save-folder-refused"));
    answer = pick;
    Utilities::selectSaveDataDirectory();
    EXPECT_EQ(defaults.stringForKey(kDefaultsSaveFolderPath).toStdString(), kept) << pick.toStdString();
    EXPECT_TRUE(kvtest::waitUntil([&] { return !answerer.seen().empty(); }, std::chrono::seconds(10)))
        << pick.toStdString();
    if (!answerer.seen().empty()) {
      EXPECT_EQ(answerer.seen().front().information.toStdString(),
                "The cache folder cannot hold saved photos. Please choose another folder.");
    }
  }
  ASSERT_TRUE(Utilities::waitForCacheLoad(std::chrono::seconds(30)));

  // A device names a photo "IMG_0001.JPG.obj"; the next object is "IMG_0001.JPG", whose
  // record is a ".obj" of the same name. The photo stays the photo.
  const PtpObjectInfoStruct photo = record("IMG_0001.JPG.obj", 31), next = record("IMG_0001.JPG", 32);
  const std::vector<uint8_t> photoBytes(5000, 0x77);
  ASSERT_TRUE(cacheStoreObject(photo, photoBytes));
  ASSERT_EQ(cacheStoreRecord(next), 1);
  ASSERT_EQ(cacheStoreThumb(next, std::vector<uint8_t>{1, 2, 3}), 1);
  std::vector<uint8_t> out;
  ASSERT_EQ(cacheReadObject(photo, out), 1);
  EXPECT_TRUE(out == photoBytes) << "the photo was replaced, now " << out.size() << " bytes";
  QFile saved(save + "/IMG_0001.JPG.obj");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.size(), qint64(photoBytes.size()));
  // Three days on, pruning the cache leaves the photo.
  QFile record(cache + "/IMG_0001.JPG.obj");
  ASSERT_TRUE(record.open(QIODevice::ReadWrite));
  ASSERT_TRUE(record.setFileTime(QDateTime::currentDateTimeUtc().addDays(-4), QFileDevice::FileModificationTime));
  record.close();
  Utilities::checkCacheSize();
  EXPECT_TRUE(QFile::exists(save + "/IMG_0001.JPG.obj"));

  // A cache folder kept as the save folder by an earlier launch is asked for again.
  defaults.setObject(cache.toUtf8(), kDefaultsSandboxBookmark);
  defaults.setObject(cache, kDefaultsSaveFolderPath);
  answer = save;
  asked = 0;
  Utilities::checkFolderAccess();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(
      kvtest::waitUntil([&] { return defaults.stringForKey(kDefaultsSaveFolderPath).toStdString() == kept; }));
}

// A folder chosen on a share out of reach (the computer joined the device's own Wi-Fi
// network): its check waits for the folder, the window's thread never does. Once the folder
// answers, the choice is kept (or refused with the message); a choice made while it was
// checked stands instead.
TEST_F(UtilitiesCache, AChosenFolderThatDoesNotAnswerNeverHoldsTheWindowAndTheLastChoiceStands) {
  enum class Then { Kept, Refused, ChosenAgain };
  const struct {
    const char* what;
    Then then;
  } cases[] = {{"there", Then::Kept}, {"gone", Then::Refused}, {"another chosen meanwhile", Then::ChosenAgain}};
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::HungFolder hung(kvtest::HungFolder::At::Any, std::string(), std::chrono::seconds(60), false);
    if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse): the folder cannot be hung";
    if (c.then != Then::Refused) {
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(hung.backing() + "/Saved")));
    }
    const QString far = QString::fromStdString(hung.path()) + "/Saved";
    QString answer = far;
    Utilities::setFolderChooser([&] { return answer; });
    defaults.removeObject(kDefaultsSandboxBookmark);
    defaults.removeObject(kDefaultsSaveFolderPath);
    modeltest::AlertAnswerer answerer;
    int settled = 0;
    // From now on the folder answers nothing, until the test lets it go.
    hung.arm();
    apptest::GuiAnswers answers([&] { hung.release(); });
    Utilities::selectSaveDataDirectory([&] { ++settled; });
    ASSERT_TRUE(kvtest::waitUntil([&] { return hung.hung(); }));
    // The window answers while the folder hangs, as long as a user would wait for it.
    const size_t before = answers.answered();
    kvtest::waitUntil([&] { return answers.stalled() || answers.answered() >= before + 25; }, std::chrono::seconds(20));
    EXPECT_FALSE(answers.stalled()) << "the window's thread waited on the chosen folder";
    EXPECT_TRUE(hung.held() > 0) << "the folder answered before the window was looked at";
    EXPECT_EQ(settled, 0);  // nothing is known of the folder yet
    EXPECT_TRUE(defaults.stringForKey(kDefaultsSaveFolderPath).isEmpty());
    if (c.then == Then::ChosenAgain) {
      answer = save;
      Utilities::selectSaveDataDirectory([&] { settled += 10; });
      EXPECT_TRUE(kvtest::waitUntil([&] { return settled == 10; }));
      EXPECT_EQ(defaults.stringForKey(kDefaultsSaveFolderPath), QFileInfo(save).absoluteFilePath());
    }
    hung.release();
    switch (c.then) {
      case Then::Kept:
        EXPECT_TRUE(kvtest::waitUntil([&] { return settled == 1; }));
        EXPECT_EQ(defaults.stringForKey(kDefaultsSaveFolderPath), far);
        EXPECT_TRUE(Utilities::waitForCacheLoad(std::chrono::seconds(30)));
        break;
      case Then::Refused:
        EXPECT_TRUE(kvtest::waitUntil([&] { return settled == 1 && !answerer.seen().empty(); }));
        EXPECT_TRUE(defaults.stringForKey(kDefaultsSaveFolderPath).isEmpty());
        if (!answerer.seen().empty()) {
          EXPECT_TRUE(answerer.seen().front().information.startsWith("Failed to save sandbox data: "));
        }
        break;
      case Then::ChosenAgain:
        // The first check has ended, and what it found is dropped by now.
        EXPECT_TRUE(kvtest::waitUntil([] { return WorkerThreads::running() == 0; }));
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(settled, 10);
        EXPECT_EQ(defaults.stringForKey(kDefaultsSaveFolderPath), QFileInfo(save).absoluteFilePath());
        EXPECT_TRUE(Utilities::waitForCacheLoad(std::chrono::seconds(30)));
        break;
    }
    if (c.then != Then::Refused) {
      EXPECT_TRUE(answerer.seen().empty()) << answerer.seen().front().information.toStdString();
    }
    answers.stop();
    EXPECT_FALSE(hung.heldToTheBound()) << "something waited on the folder until the test let it go";
    // The cache back on the test's own folders, off the one about to go.
    ASSERT_EQ(cacheLoad(Utilities::cacheFolderPath().toUtf8().constData(), save.toUtf8().constData()), 1);
  }
}
