// A saved file belongs to the one photo that wrote it until that photo is deleted: no
// store of other bytes replaces it, no failed read frees its name, two identities never
// share it, and a record that cannot tell two photos apart does not take the other's.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <future>
#include <map>
#include <sstream>

#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/fetch.h"
#include "tests/ptp/cache/cache_fixture.h"
#include "tests/ptp/cache/rename_pause.h"

namespace {

class CacheOwnerTest : public CacheTest {
 protected:
  void TearDown() override {
    cacheSetCaptureTimeReader(nullptr);
    cacheSetBeforeRenameHook(nullptr);
    CacheTest::TearDown();
  }

  static std::string ownerRead(const PtpObjectInfoStruct& r) {
    std::vector<uint8_t> out;
    if (!cacheReadObject(r, out)) return "<none>";
    return std::string(out.begin(), out.end());
  }
  // A save the save folder refuses (it is away while the save is tried), held after it.
  void holdRefusedSave(const PtpObjectInfoStruct& record, const std::string& text) {
    const std::string away = download + ".away";
    const size_t before = cacheRefusedSaves().size();
    ASSERT_EQ(::rename(download.c_str(), away.c_str()), 0);
    auto kept = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    CacheSave save;
    save.record = record;
    save.bytes = *kept;
    save.keeper = kept;
    cacheQueueSave(std::move(save));
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
    ASSERT_EQ(::rename(away.c_str(), download.c_str()), 0);
    ASSERT_EQ(cacheRefusedSaves().size(), before + 1);
  }
  // A Load Session row for the record's entry, showing a photo held for it after a refusal.
  void rowShowingHeld(const PtpObjectInfoStruct& record, const std::string& text, PtpObjectInfoStruct& row) {
    ASSERT_EQ(cacheStoreRecord(record), 1);
    ASSERT_NO_FATAL_FAILURE(holdRefusedSave(record, text));
    const std::vector<CachePhotoEntry> rows = cachePhotoEntries(record);
    ASSERT_EQ(rows.size(), 1u);
    row = rows[0].record;
    ASSERT_EQ(ownerRead(row), text);
  }
  // The bytes of every file in the save folder.
  std::multiset<std::string> savedTexts() const {
    std::multiset<std::string> saved;
    for (const std::string& f : list(download)) saved.insert(readText(download + "/" + f));
    return saved;
  }
  static std::string ownerThumb(PtpObjectInfoStruct r) {
    std::vector<uint8_t> out;
    if (!cacheReadThumb(r, out)) return "<none>";
    return std::string(out.begin(), out.end());
  }
  static PtpObjectInfoStruct sized(const std::string& name, uint64_t date, size_t size, uint32_t handle = 7) {
    PtpObjectInfoStruct r = record(name, handle, date);
    r.objectCompressedSize = uint32_t(size);
    return r;
  }
  static PtpObjectInfoStruct marked(const PtpObjectInfoStruct& r, uint32_t mark) {
    PtpObjectInfoStruct m = r;
    objectInfoSetPhotoMark(m, mark);
    return m;
  }
  // The saved names every identity file of the cache folder records, with their count.
  std::map<std::string, int> recordedNames() const {
    std::map<std::string, int> names;
    for (const std::string& f : list(cache)) {
      if (!f.ends_with(".saved")) continue;
      std::istringstream in(readText(cache + "/" + f));
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("owned ")) ++names[line.substr(line.find(' ', 6) + 1)];
    }
    return names;
  }
  void expectNoNameRecordedTwice() const {
    for (const auto& [name, count] : recordedNames()) EXPECT_EQ(count, 1) << name << " is recorded by " << count;
  }
  static ino_t inode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
  }
};

// Two photos of one name and size whose records agree (one capture second; or the first
// undated): the second one's bytes never replace the first one's saved file, whichever
// record came first; the same bytes again write nothing.
TEST_F(CacheOwnerTest, AStoreNeverWritesOtherBytesOverASavedFile) {
  const std::string first = "the first body's photo", second = "the other body's photo";
  ASSERT_EQ(first.size(), second.size());
  struct Case {
    const char* what;
    uint64_t firstDate, secondDate;
    bool recordsFirst;  // both records stored before either photo's bytes
  };
  const Case cases[] = {
      {"one capture second", 1000, 1000, false},
      {"one capture second, records first", 1000, 1000, true},
      {"the first undated, the second dated", 0, 1000, false},
      {"the first undated, the second dated, records first", 0, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    const PtpObjectInfoStruct a = sized("IMG_1.CR2", c.firstDate, first.size());
    const PtpObjectInfoStruct b = sized("IMG_1.CR2", c.secondDate, second.size());
    ASSERT_EQ(cacheStoreRecord(a), 1);
    if (c.recordsFirst) {
      ASSERT_EQ(cacheStoreRecord(b), 1);
    }
    ASSERT_EQ(*cacheStoreObject(a, bytes(first)), download + "//IMG_1.CR2");
    const ino_t before = inode(download + "/IMG_1.CR2");
    ASSERT_EQ(*cacheStoreObject(a, bytes(first)), download + "//IMG_1.CR2");  // the same bytes: nothing written
    EXPECT_EQ(inode(download + "/IMG_1.CR2"), before);
    if (!c.recordsFirst) {
      ASSERT_EQ(cacheStoreRecord(b), 1);
    }
    auto path = cacheStoreObject(b, bytes(second));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, download + "//IMG_1_2.CR2");
    EXPECT_EQ(readText(download + "/IMG_1.CR2"), first);
    EXPECT_EQ(readText(download + "/IMG_1_2.CR2"), second);
    EXPECT_EQ(ownerRead(b), second);
    expectNoNameRecordedTwice();
    // Across a restart each entry reads its own photo.
    load();
    std::set<std::string> read;
    for (const CachePhotoEntry& e : cachePhotoEntries(b)) read.insert(ownerRead(e.record));
    EXPECT_EQ(read, (std::set<std::string>{first, second}));
    EXPECT_EQ(list(download).size(), 2u);
    unloadAndEmpty();
  }
}

// A raw's preview kept in the save folder is the same: other bytes under its record go
// beside it, the same bytes write nothing.
TEST_F(CacheOwnerTest, ASavedPreviewIsNeverReplacedByOtherBytes) {
  load();
  PtpObjectInfoStruct r = sized("IMG_4.CR2", 1000, 10);
  r.objectFormat = 0xB103;
  const auto first = cacheStoreExtractedJpeg(r, nullptr, bytes("preview one"));
  ASSERT_TRUE(first);
  EXPECT_EQ(cacheStoreExtractedJpeg(r, nullptr, bytes("preview one")), first);
  const auto second = cacheStoreExtractedJpeg(r, nullptr, bytes("preview two"));
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(readText(*first), "preview one");
  EXPECT_EQ(readText(*second), "preview two");
  expectNoNameRecordedTwice();
}

// An undated entry takes a later record's capture date only when its photo shows it is
// that photo: the same photo pushed again, undated then dated, stays one entry and one file;
// another photo under that name and handle leaves the undated entry as it was.
TEST_F(CacheOwnerTest, AnUndatedEntryTakesALaterDateOnlyWhenItsPhotoShowsIt) {
  const std::string photo = "T=5000;the photo", other = "T=9000;another!!";
  ASSERT_EQ(photo.size(), other.size());
  struct Case {
    const char* what;
    bool reader;         // a saved file's head tells its time
    std::string first;   // the undated record's photo
    std::string second;  // the dated record's photo
    bool one;            // one entry, one file afterwards
  };
  const Case cases[] = {
      {"its file's time confirms the date", true, photo, photo, true},
      {"no time to read, the same bytes follow", false, photo, photo, true},
      {"no time to read, other bytes follow", false, photo, other, false},
      {"its file's time contradicts the date", true, other, photo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.reader) readTimesFromHeads();
    load();
    const PtpObjectInfoStruct undated = sized("DSC1.ARW", 0, photo.size());
    ASSERT_EQ(cacheStoreRecord(undated), 1);
    ASSERT_EQ(cacheStoreThumb(undated, bytes("thumb " + c.first)), 1);
    ASSERT_EQ(*cacheStoreObject(undated, bytes(c.first)), download + "//DSC1.ARW");
    load();  // the next session

    const PtpObjectInfoStruct dated = sized("DSC1.ARW", 5000, photo.size());
    ASSERT_EQ(cacheStoreRecord(dated), 1);
    ASSERT_EQ(cacheStoreThumb(dated, bytes("thumb " + c.second)), 1);
    ASSERT_TRUE(cacheStoreObject(dated, bytes(c.second)));
    EXPECT_EQ(readText(download + "/DSC1.ARW"), c.first);
    PtpObjectInfoStruct onDisk{};
    ASSERT_EQ(cacheReadRecordFile(cache + "/DSC1.ARW.obj", &onDisk), 1);
    if (c.one) {
      EXPECT_EQ(cacheCount(), 1u);
      EXPECT_EQ(list(download), (std::set<std::string>{"DSC1.ARW"}));
      EXPECT_EQ(onDisk.captureDate, 5000u);
    } else {
      EXPECT_EQ(cacheCount(), 2u);
      EXPECT_EQ(readText(download + "/DSC1_2.ARW"), c.second);
      EXPECT_EQ(onDisk.captureDate, 0u);  // the first photo's record keeps what it knew
      EXPECT_EQ(ownerThumb(marked(undated, 1)), "thumb " + c.first);
      EXPECT_EQ(ownerRead(marked(undated, 1)), c.first);
    }
    EXPECT_EQ(ownerRead(dated), c.second);
    EXPECT_EQ(ownerThumb(dated), "thumb " + c.second);
    cacheSetCaptureTimeReader(nullptr);
    unloadAndEmpty();
  }
}

// A name an identity records whose file is missing (the user removed it, or a kill came
// between the identity and the file): a read gives nothing, the next photo of that name is
// saved under it, the first row never reads that photo, and deleting the first photo leaves
// it. Bytes that nothing proves the missing photo's go beside.
TEST_F(CacheOwnerTest, AMissingSavedFilesNameGoesToTheNextPhotoNeverToTheFirstRow) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "a kill between the identity and the file" : "the user removed the file");
    load();
    const PtpObjectInfoStruct a = sized("IMG_2.JPG", 1000, 9);
    ASSERT_EQ(cacheStoreRecord(a), 1);
    ASSERT_EQ(cacheStoreThumb(a, bytes("thumb a")), 1);
    if (killed) {
      cacheSetBeforeRenameHook([](const std::string&) { return false; });
      EXPECT_FALSE(cacheStoreObject(a, bytes("photo a!!")));
      cacheSetBeforeRenameHook(nullptr);
      // What the kill leaves: the identity on disk names the file that never came.
      writeText(cache + "/IMG_2.JPG.saved", "owned object IMG_2.JPG\n");
    } else {
      ASSERT_EQ(*cacheStoreObject(a, bytes("photo a!!")), download + "//IMG_2.JPG");
      ASSERT_EQ(::unlink((download + "/IMG_2.JPG").c_str()), 0);
    }
    load();  // the next launch
    EXPECT_EQ(ownerRead(a), "<none>");
    EXPECT_EQ(ownerRead(a), "<none>");  // read twice: the first read gave nothing up

    // The restarted device's next photo of that name.
    const PtpObjectInfoStruct b = sized("IMG_2.JPG", 2000, 9);
    ASSERT_EQ(cacheStoreRecord(b), 1);
    EXPECT_EQ(*cacheStoreObject(b, bytes("photo b!!")), download + "//IMG_2.JPG");
    EXPECT_EQ(ownerRead(marked(a, 1)), "<none>");
    // Bytes of the first record that nothing proves its photo: beside, never in its name.
    EXPECT_EQ(*cacheStoreObject(a, bytes("photo c!!")), download + "//IMG_2_2.JPG");
    EXPECT_EQ(readText(download + "/IMG_2.JPG"), "photo b!!");
    expectNoNameRecordedTwice();

    load();
    EXPECT_EQ(ownerRead(b), "photo b!!");
    expectNoNameRecordedTwice();
    ASSERT_EQ(cacheDelete(marked(a, 1)), 1);
    EXPECT_EQ(readText(download + "/IMG_2.JPG"), "photo b!!");
    EXPECT_EQ(ownerRead(b), "photo b!!");
    unloadAndEmpty();
  }
}

// Identities of an earlier build may name one file twice. The load gives it to the entry
// whose photo it proves to be, or to neither; the name stays reserved, and a delete of
// either entry leaves it.
TEST_F(CacheOwnerTest, OneNameInTwoIdentitiesGoesToThePhotoItProvesOrToNeither) {
  struct Case {
    const char* what;
    std::string onDisk;
    const char* owner;  // the record file whose entry reads it; null: neither
  };
  const Case cases[] = {
      {"its time proves the first", "T=1000;x", "IMG_3.JPG.obj"},
      {"its time proves the second", "T=2000;x", "IMG_3.JPG%o2.obj"},
      {"nothing proves either", "no time", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    readTimesFromHeads();
    const PtpObjectInfoStruct first = sized("IMG_3.JPG", 1000, c.onDisk.size());
    const PtpObjectInfoStruct second = sized("IMG_3.JPG", 2000, c.onDisk.size());
    writeBytes(cache + "/IMG_3.JPG.obj", &first, sizeof first);
    writeBytes(cache + "/IMG_3.JPG%o2.obj", &second, sizeof second);
    writeText(cache + "/IMG_3.JPG.saved", "owned object IMG_3.JPG\n");
    writeText(cache + "/IMG_3.JPG%o2.saved", "owned object IMG_3.JPG\n");
    writeText(download + "/IMG_3.JPG", c.onDisk);
    load();
    for (const auto& [r, file] : {std::pair{first, "IMG_3.JPG.obj"}, std::pair{second, "IMG_3.JPG%o2.obj"}}) {
      const bool owns = c.owner && std::string(c.owner) == file;
      EXPECT_EQ(ownerRead(r), owns ? c.onDisk : "<none>") << file;
    }
    // A third photo of that name never takes it.
    const PtpObjectInfoStruct third = sized("IMG_3.JPG", 3000, 5);
    ASSERT_EQ(cacheStoreRecord(third), 1);
    EXPECT_NE(*cacheStoreObject(third, bytes("third")), download + "//IMG_3.JPG");
    // Deleting a photo that does not own it leaves it; its owner's delete removes it.
    for (const auto& [r, file] : {std::pair{first, "IMG_3.JPG.obj"}, std::pair{second, "IMG_3.JPG%o2.obj"}}) {
      if (c.owner && std::string(c.owner) == file) continue;
      ASSERT_EQ(cacheDelete(r), 1);
      EXPECT_EQ(readText(download + "/IMG_3.JPG"), c.onDisk) << file;
    }
    if (c.owner) {
      ASSERT_EQ(cacheDelete(std::string(c.owner) == "IMG_3.JPG.obj" ? first : second), 1);
      EXPECT_FALSE(exists(download + "/IMG_3.JPG"));
    }
    cacheSetCaptureTimeReader(nullptr);
    unloadAndEmpty();
  }
}

// Records that carry no capture date and one size (fixed-size raws) cannot tell a second
// body's photo from the first one's: the second keeps its own entry, its thumbnail and its
// photo beside the first's, until bytes prove them one.
TEST_F(CacheOwnerTest, RecordsThatCannotTellTwoPhotosApartKeepThemApart) {
  load();
  const PtpObjectInfoStruct r = sized("DSC5.ARW", 0, 10, 42);
  ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_EQ(cacheStoreThumb(r, bytes("thumb one")), 1);
  ASSERT_EQ(*cacheStoreObject(r, bytes("photo one!")), download + "//DSC5.ARW");
  load();  // the next session: the second body pushes its photo under the same name and handle

  ASSERT_EQ(cacheStoreRecord(r), 1);
  // Before its own bytes come, the second body's photo is not the first's.
  EXPECT_EQ(ownerRead(r), "<none>");
  ASSERT_EQ(cacheStoreThumb(r, bytes("thumb two")), 1);
  EXPECT_EQ(ownerThumb(r), "thumb two");
  EXPECT_EQ(ownerThumb(marked(r, 1)), "thumb one");
  EXPECT_EQ(readText(cache + "/DSC5.ARW.thumb"), "thumb one");
  EXPECT_EQ(ownerRead(r), "<none>");  // a click asks the device
  EXPECT_EQ(*cacheStoreObject(r, bytes("photo two!")), download + "//DSC5_2.ARW");
  EXPECT_EQ(ownerRead(r), "photo two!");
  EXPECT_EQ(ownerRead(marked(r, 1)), "photo one!");

  load();
  std::set<std::pair<std::string, std::string>> rows;
  for (const CachePhotoEntry& e : cachePhotoEntries(r)) rows.insert({ownerThumb(e.record), ownerRead(e.record)});
  EXPECT_EQ(rows, (std::set<std::pair<std::string, std::string>>{{"thumb one", "photo one!"}, {"thumb two", "photo two!"}}));

  // The first photo pushed again: its bytes prove it one of them, and no row is added.
  ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_EQ(cacheStoreThumb(r, bytes("thumb one")), 1);
  EXPECT_EQ(*cacheStoreObject(r, bytes("photo one!")), download + "//DSC5.ARW");
  EXPECT_EQ(cacheCount(), 2u);
  EXPECT_EQ(list(download).size(), 2u);
  expectNoNameRecordedTwice();
}

// A photo held after the save folder refused it still holds its entry: bytes of another
// length under a record that knows only the name go to an entry of their own, and the held
// entry's row reads its own photo.
TEST_F(CacheOwnerTest, BytesUnderANameOnlyRecordNeverJoinAHeldPhotosEntry) {
  load();
  const PtpObjectInfoStruct held = sized("IMG_1.JPG", 5000, 0, 1);
  ASSERT_EQ(cacheStoreRecord(held), 1);
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(held, "the held photo, 28 bytes....."));

  const std::optional<std::string> other = cacheStoreObject(sized("IMG_1.JPG", 0, 0, 1), bytes("another photo"));
  ASSERT_TRUE(other);
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(held);
  ASSERT_EQ(rows.size(), 2u);
  std::set<std::string> read;
  for (const CachePhotoEntry& row : rows) read.insert(ownerRead(row.record));
  EXPECT_EQ(read, (std::set<std::string>{"the held photo, 28 bytes.....", "another photo"}));
  cacheGiveUpRefusedSaves();
}

// What a record knows stays known: a device record of one size reads nothing of an entry
// whose record knew no size and whose photo has another length, by a read or by the
// display fetch that refreshes a record without a pixel width from the cache.
TEST_F(CacheOwnerTest, ARecordOfOneSizeNeverReadsAPhotoOfAnother) {
  load();
  const PtpObjectInfoStruct unsized = sized("IMG_2.JPG", 6000, 0, 1);
  ASSERT_EQ(cacheStoreRecord(unsized), 1);
  ASSERT_TRUE(cacheStoreObject(unsized, bytes("forty bytes of the photo stored here....")));
  PtpObjectInfoStruct asked = sized("IMG_2.JPG", 0, 56, 1);
  EXPECT_EQ(ownerRead(asked), "<none>");
  asked.imagePixWidth = 0;
  std::vector<uint8_t> shown;
  uint8_t downloaded = 0;
  fetchDisplayImageData(&asked, shown, 0, &downloaded, false, {}, false);
  EXPECT_TRUE(shown.empty()) << std::string(shown.begin(), shown.end());
  EXPECT_EQ(ownerRead(unsized), "forty bytes of the photo stored here....");
}

// A delete takes only the photo its record names: a mark whose entry is gone names nothing,
// and a record that may be another photo than an entry's leaves that entry's files.
TEST_F(CacheOwnerTest, ADeleteNeverTakesAPhotoItsRecordCannotName) {
  load();
  const PtpObjectInfoStruct r = sized("IMG_3.JPG", 0, 13, kObjectIdNone);
  ASSERT_EQ(*cacheStoreObject(r, bytes("photo one ...")), download + "//IMG_3.JPG");
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(r);
  ASSERT_EQ(rows.size(), 1u);
  const PtpObjectInfoStruct row = rows[0].record;
  ASSERT_EQ(cacheDelete(row), 1);
  EXPECT_FALSE(exists(download + "/IMG_3.JPG"));
  const std::optional<std::string> second = cacheStoreObject(r, bytes("photo two ..."));
  ASSERT_TRUE(second);
  EXPECT_EQ(cacheDelete(row), 0);
  EXPECT_EQ(readText(*second), "photo two ...");

  const PtpObjectInfoStruct thumbOnly = sized("IMG_4.JPG", 7000, 0, kObjectIdNone);
  ASSERT_EQ(cacheStoreRecord(thumbOnly), 1);
  ASSERT_EQ(cacheStoreThumb(thumbOnly, bytes("thumb of a 40-byte photo")), 1);
  EXPECT_EQ(cacheDelete(sized("IMG_4.JPG", 0, 56, kObjectIdNone)), 0);
  EXPECT_EQ(ownerThumb(thumbOnly), "thumb of a 40-byte photo");
  EXPECT_EQ(cacheDelete(thumbOnly), 1);
  EXPECT_EQ(ownerThumb(thumbOnly), "<none>");
}

// A record that knows only the name files a card file by it; a thumbnail under it is no
// proof of a photo that already holds bytes under a fuller record, and goes beside it.
TEST_F(CacheOwnerTest, AThumbnailUnderANameOnlyRecordNeverJoinsAnotherPhotosEntry) {
  load();
  const PtpObjectInfoStruct photo = sized("IMG_5.JPG", 0, 11, 3);
  ASSERT_EQ(*cacheStoreObject(photo, bytes("the photo..")), download + "//IMG_5.JPG");
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(photo);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(cacheStoreThumb(sized("IMG_5.JPG", 0, 0, 3), bytes("another photo's thumbnail")), 1);
  EXPECT_EQ(ownerThumb(rows[0].record), "<none>");
  EXPECT_EQ(ownerRead(rows[0].record), "the photo..");

  // Bytes a look-alike holds, stored again under a record that knows only the name, are that
  // photo's: the entry the name finds keeps its own thumbnail, which nothing proves theirs.
  const PtpObjectInfoStruct nameOnly = sized("IMG_5.JPG", 0, 0, 3);
  ASSERT_EQ(*cacheStoreObject(nameOnly, bytes("the photo..")), download + "//IMG_5.JPG");
  EXPECT_EQ(ownerThumb(rows[0].record), "<none>");
  EXPECT_EQ(cachePhotoEntries(photo).size(), 2u);

  // A card file known by name only keeps its thumbnail and its bytes in one entry.
  const PtpObjectInfoStruct card = sized("CARD_1.JPG", 0, 0, kObjectIdNone);
  ASSERT_EQ(cacheStoreRecord(card), 1);
  ASSERT_EQ(cacheStoreThumb(card, bytes("card thumbnail")), 1);
  ASSERT_TRUE(cacheStoreObject(card, bytes("card file bytes")));
  EXPECT_EQ(ownerThumb(card), "card thumbnail");
  EXPECT_EQ(ownerRead(card), "card file bytes");
  EXPECT_EQ(cachePhotoEntries(card).size(), 1u);
}

// A record without a handle (a card's listing of the name) takes nothing the entry knew:
// its date, size and handle stay, and the photo's own record still reads its thumbnail.
TEST_F(CacheOwnerTest, ARecordWithoutAHandleKeepsWhatTheEntryKnew) {
  load();
  const PtpObjectInfoStruct photo = sized("IMG_6.JPG", 8000, 56, 1);
  ASSERT_EQ(cacheStoreRecord(photo), 1);
  ASSERT_EQ(cacheStoreThumb(photo, bytes("the photo's thumbnail")), 1);
  const PtpObjectInfoStruct listed = sized("IMG_6.JPG", 0, 0, kObjectIdNone);
  ASSERT_EQ(cacheStoreRecord(listed), 1);
  ASSERT_EQ(cacheStoreThumb(listed, bytes("a card file's thumbnail")), 1);
  EXPECT_EQ(ownerThumb(photo), "the photo's thumbnail");
}

// A save held after a refusal, queued under a record that knew no size, answers a read of
// its entry only when its length is the size the reading record knows.
TEST_F(CacheOwnerTest, AHeldSaveOfAnotherLengthNeverAnswersARecordOfOneSize) {
  load();
  const PtpObjectInfoStruct sizedRecord = sized("IMG_7.JPG", 9000, 56, 1);
  ASSERT_EQ(cacheStoreRecord(sizedRecord), 1);
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(sizedRecord);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(sized("IMG_7.JPG", 0, 0, 1), "a photo of forty bytes, held refused..."));
  EXPECT_EQ(ownerRead(rows[0].record), "<none>");
  EXPECT_EQ(cacheRefusedSaves().size(), 1u);
  cacheGiveUpRefusedSaves();
}

// An undated entry agrees with any date: a device record of another capture second reads
// nothing of a photo whose own capture time says so; one of its second reads it.
TEST_F(CacheOwnerTest, ARecordOfOneSecondNeverReadsAnUndatedEntrysPhotoOfAnother) {
  load();
  readTimesFromHeads();
  const std::string photo = "T=1700000000;photo..";
  ASSERT_TRUE(cacheStoreObject(sized("IMG_8.JPG", 0, photo.size(), 1), bytes(photo)));
  EXPECT_EQ(ownerRead(sized("IMG_8.JPG", 1700001000, photo.size(), 1)), "<none>");
  EXPECT_EQ(ownerRead(sized("IMG_8.JPG", 1700000000, photo.size(), 1)), photo);

  // A photo that tells no capture time is no dated record's: its store would be kept
  // apart. The same bytes fetched for that record are found saved, not saved again.
  const std::string untimed = "a photo without time";
  const PtpObjectInfoStruct undated = sized("IMG_9.JPG", 0, untimed.size(), kObjectIdNone);
  const PtpObjectInfoStruct dated = sized("IMG_9.JPG", 1700001000, untimed.size(), kObjectIdNone);
  const auto path = cacheStoreObject(undated, bytes(untimed));
  ASSERT_TRUE(path);
  EXPECT_EQ(ownerRead(dated), "<none>");
  EXPECT_EQ(ownerRead(undated), untimed);
  EXPECT_EQ(cacheStoreObject(dated, bytes(untimed)), path);
  EXPECT_EQ(list(download).size(), 2u);
}

// A save the folder refuses leaves no entry behind: the record it was stored under (here a
// row's, for the device's photo that the row's record names) draws neither a later photo's
// thumbnail nor its bytes, and Load Session shows no row with nothing. Tried again, the
// held photo gets its own entry and name.
TEST_F(CacheOwnerTest, ARefusedSaveLeavesNoEntryForLaterPhotosToJoin) {
  load();
  const std::string first = "the first photo, forty bytes long.......";
  const PtpObjectInfoStruct r = sized("IMG_10.JPG", 1000, first.size(), 1);
  ASSERT_EQ(*cacheStoreObject(r, bytes(first)), download + "//IMG_10.JPG");
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(r);
  ASSERT_EQ(rows.size(), 1u);
  const std::string held = "the device's photo, forty bytes long....";
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(rows[0].record, held));
  EXPECT_EQ(cachePhotoEntries(r).size(), 1u);

  // Another photo's thumbnail under a record that knows neither date nor size, then a
  // third photo under the row's full record.
  const PtpObjectInfoStruct vague = sized("IMG_10.JPG", 0, 0, 1);
  ASSERT_EQ(cacheStoreRecord(vague), 1);
  ASSERT_EQ(cacheStoreThumb(vague, bytes("a 56-byte photo's thumbnail")), 1);
  const std::string third = "the third photo, forty bytes long.......";
  ASSERT_TRUE(cacheStoreObject(r, bytes(third)));
  for (const CachePhotoEntry& row : cachePhotoEntries(r)) {
    if (ownerRead(row.record) == third) {
      EXPECT_EQ(ownerThumb(row.record), "<none>");
    }
  }

  ASSERT_EQ(cacheRetryRefusedSaves(), 1u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
  std::multiset<std::string> photos;
  for (const CachePhotoEntry& row : cachePhotoEntries(r)) photos.insert(ownerRead(row.record));
  EXPECT_EQ(photos, (std::multiset<std::string>{first, held, third, "<none>"}));
  EXPECT_EQ(readText(download + "/IMG_10.JPG"), first);
  expectNoNameRecordedTwice();
}

// Look-alikes kept apart stay apart for reads: a record finds the entry that holds that
// very record before a newer one whose record knows less, which may be another photo.
TEST_F(CacheOwnerTest, ARecordReadsItsOwnEntryBeforeAVaguerLookAlike) {
  load();
  const PtpObjectInfoStruct first = sized("IMG_11.JPG", 1000, 0, 1);
  ASSERT_EQ(cacheStoreRecord(first), 1);
  ASSERT_TRUE(cacheStoreObject(first, bytes("the first photo")));
  const PtpObjectInfoStruct undated = sized("IMG_11.JPG", 0, 56, 1);
  ASSERT_EQ(cacheStoreRecord(undated), 1);
  ASSERT_EQ(cacheStoreThumb(undated, bytes("an undated photo's thumbnail")), 1);
  EXPECT_EQ(ownerThumb(undated), "an undated photo's thumbnail");
  EXPECT_EQ(ownerThumb(first), "<none>");
  EXPECT_EQ(ownerRead(first), "the first photo");
  EXPECT_EQ(cachePhotoEntries(first).size(), 2u);
}

// An entry with a record and no bytes yet (its photo's save was given up) does not take a
// thumbnail under a record that knows less than its own: that may be another photo's, and a
// read or delete by the entry's record leaves it.
TEST_F(CacheOwnerTest, AThumbnailUnderAVaguerRecordNeverJoinsAnEntryWithoutBytes) {
  load();
  const PtpObjectInfoStruct announced = sized("IMG_12.JPG", 1000, 40, 1);
  ASSERT_EQ(cacheStoreRecord(announced), 1);
  const PtpObjectInfoStruct noSize = sized("IMG_12.JPG", 1000, 0, 1), noDate = sized("IMG_12.JPG", 0, 40, 1);
  for (const PtpObjectInfoStruct& vaguer : {noSize, noDate}) {
    const std::string thumb = vaguer.captureDate ? "a thumbnail under no size" : "a thumbnail under no date";
    SCOPED_TRACE(thumb);
    ASSERT_EQ(cacheStoreRecord(vaguer), 1);
    ASSERT_EQ(cacheStoreThumb(vaguer, bytes(thumb)), 1);
    EXPECT_EQ(ownerThumb(announced), "<none>");
    EXPECT_EQ(ownerThumb(vaguer), thumb);
  }
  ASSERT_EQ(cacheDelete(announced), 1);
  EXPECT_EQ(ownerThumb(noSize), "a thumbnail under no size");
  EXPECT_EQ(ownerThumb(noDate), "a thumbnail under no date");
}

// A record that knows only the name and another handle than an entry holding a photo's
// thumbnail is another object of the device's: the entry keeps its handle, and each row
// reads its own thumbnail.
TEST_F(CacheOwnerTest, ARecordOfAnotherHandleNeverTakesAnEntryThatHoldsBytes) {
  load();
  const PtpObjectInfoStruct one = sized("IMG_13.JPG", 0, 40, 1), two = sized("IMG_13.JPG", 0, 0, 2);
  ASSERT_EQ(cacheStoreRecord(one), 1);
  ASSERT_EQ(cacheStoreThumb(one, bytes("the thumbnail of handle 1")), 1);
  ASSERT_EQ(cacheStoreRecord(two), 1);
  ASSERT_EQ(cacheStoreThumb(two, bytes("the thumbnail of handle 2")), 1);
  EXPECT_EQ(ownerThumb(one), "the thumbnail of handle 1");
  EXPECT_EQ(ownerThumb(two), "the thumbnail of handle 2");
  std::map<std::string, uint32_t> handles;
  for (const CachePhotoEntry& row : cachePhotoEntries(sized("IMG_13.JPG", 0, 0, kObjectIdNone)))
    handles[ownerThumb(row.record)] = row.record.objectId;
  EXPECT_EQ(handles, (std::map<std::string, uint32_t>{{"the thumbnail of handle 1", 1}, {"the thumbnail of handle 2", 2}}));
}

// A photo held after the save folder refused it keeps its entry: another photo's bytes
// under the very same record (a second body) take an entry of their own, and the held
// photo's row goes on reading the held photo.
TEST_F(CacheOwnerTest, AnotherPhotosBytesNeverTakeTheEntryOfAHeldPhoto) {
  load();
  const std::string held = "the held photo......", other = "another photo.......";
  ASSERT_EQ(held.size(), other.size());
  const PtpObjectInfoStruct r = sized("IMG_14.JPG", 1000, held.size(), 2);
  PtpObjectInfoStruct row{};
  ASSERT_NO_FATAL_FAILURE(rowShowingHeld(r, held, row));
  const std::optional<std::string> path = cacheStoreObject(r, bytes(other));
  ASSERT_TRUE(path);
  EXPECT_EQ(readText(*path), other);
  EXPECT_EQ(ownerRead(row), held);
  ASSERT_EQ(cacheRetryRefusedSaves(), 1u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
  EXPECT_EQ(ownerRead(row), held);
  std::set<std::string> saved;
  for (const std::string& f : list(download)) saved.insert(readText(download + "/" + f));
  EXPECT_EQ(saved, (std::set<std::string>{held, other}));
  expectNoNameRecordedTwice();
}

// So too a photo's bytes: under a record that knows no capture date they never go to an
// entry without bytes whose record has one (left by a store cut short), which its row
// would then show as that second's photo.
TEST_F(CacheOwnerTest, BytesUnderAVaguerRecordNeverJoinAnEntryWithoutBytes) {
  load();
  const std::string photo = "a photo of no known second";
  for (const bool nameOnly : {true, false}) {
    SCOPED_TRACE(nameOnly ? "name only" : "undated");
    const std::string name = nameOnly ? "IMG_15.JPG" : "IMG_16.JPG";
    const PtpObjectInfoStruct announced = sized(name, 1000, photo.size(), 1);
    const PtpObjectInfoStruct vaguer = nameOnly ? sized(name, 0, 0, kObjectIdNone) : sized(name, 0, photo.size(), 1);
    ASSERT_EQ(cacheStoreRecord(announced), 1);
    ASSERT_TRUE(cacheStoreObject(vaguer, bytes(photo)));
    EXPECT_EQ(ownerRead(announced), "<none>");
    EXPECT_EQ(ownerRead(vaguer), photo);
  }
  EXPECT_EQ(list(download).size(), 2u);
}

// A record the cache handed out, stored back (a turn of its row), changes only what its
// holder may change: a size it says otherwise never becomes the entry's, nor makes the
// entry's photo read as one of that size.
TEST_F(CacheOwnerTest, ARecordStoredBackUnderItsMarkKeepsWhatTheEntryKnows) {
  load();
  const std::string photo = "a photo of forty bytes, saved unsized...";
  ASSERT_TRUE(cacheStoreObject(sized("IMG_17.JPG", 2000, 0, 1), bytes(photo)));
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(sized("IMG_17.JPG", 2000, 0, 1));
  ASSERT_EQ(rows.size(), 1u);
  PtpObjectInfoStruct turned = rows[0].record;
  turned.objectCompressedSize = 56;
  turned.orientation = 6;
  ASSERT_EQ(cacheStoreRecord(turned), 1);
  EXPECT_EQ(ownerRead(sized("IMG_17.JPG", 2000, 56, 1)), "<none>");
  EXPECT_EQ(ownerRead(rows[0].record), photo);
  const std::vector<CachePhotoEntry> after = cachePhotoEntries(sized("IMG_17.JPG", 2000, 0, 1));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].record.orientation, 6);
}

// Nor does a copy that says a handle teach it to an entry without one: the row's thumbnail
// stored under it stays its row's, and a record of that handle that only agrees with the
// row's where one of them does not know never reads it.
TEST_F(CacheOwnerTest, ARecordStoredBackUnderItsMarkNeverTeachesItsEntryAHandle) {
  load();
  const PtpObjectInfoStruct listed = sized("IMG_45.JPG", 2000, 40, kObjectIdNone);
  ASSERT_EQ(cacheStoreRecord(listed), 1);
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(listed);
  ASSERT_EQ(rows.size(), 1u);
  PtpObjectInfoStruct turned = rows[0].record;
  turned.objectId = 3;
  ASSERT_EQ(cacheStoreRecord(turned), 1);
  ASSERT_EQ(cacheStoreThumb(turned, bytes("the row's thumbnail")), 1);
  EXPECT_EQ(ownerThumb(rows[0].record), "the row's thumbnail");
  EXPECT_EQ(ownerThumb(sized("IMG_45.JPG", 0, 40, 3)), "<none>");
  const std::vector<CachePhotoEntry> after = cachePhotoEntries(listed);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE(objectInfoHasHandle(after[0].record));
}

// A save held after a refusal, queued under an undated record, answers a dated read only
// when its capture time does not say another second.
TEST_F(CacheOwnerTest, AHeldUndatedSaveNeverAnswersARecordOfAnotherSecond) {
  load();
  readTimesFromHeads();
  const std::string photo = "T=1700001000;a held photo";
  const PtpObjectInfoStruct undated = sized("IMG_18.JPG", 0, photo.size(), 1);
  ASSERT_EQ(cacheStoreRecord(undated), 1);
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(undated, photo));
  EXPECT_EQ(ownerRead(sized("IMG_18.JPG", 1700000000, photo.size(), 1)), "<none>");
  EXPECT_EQ(ownerRead(sized("IMG_18.JPG", 1700001000, photo.size(), 1)), photo);
  EXPECT_EQ(ownerRead(undated), photo);
  cacheGiveUpRefusedSaves();
}

// A raw's preview saved under a record that knows no handle (fetched by name) is that
// photo's: another raw of the name and size, under an undated record with a handle, takes
// an entry of its own, and the preview's row never opens it.
TEST_F(CacheOwnerTest, ARawsSavedPreviewKeepsItsEntryFromAnotherRawsBytes) {
  load();
  const std::string raw = "another raw of the name and size";
  const PtpObjectInfoStruct byName = sized("IMG_19.CR2", 0, raw.size(), kObjectIdNone);
  const PtpObjectInfoStruct pushed = sized("IMG_19.CR2", 0, raw.size(), 1);
  ASSERT_EQ(cacheStoreRecord(byName), 1);
  ASSERT_TRUE(cacheStoreExtractedJpeg(byName, nullptr, bytes("the first raw's preview")));
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(byName);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(cacheStoreRecord(pushed), 1);
  ASSERT_TRUE(cacheStoreObject(pushed, bytes(raw)));
  EXPECT_EQ(ownerRead(rows[0].record), "<none>");
  EXPECT_EQ(ownerRead(pushed), raw);
  std::vector<uint8_t> preview;
  ASSERT_TRUE(cacheReadExtractedJpeg(rows[0].record, preview));
  EXPECT_EQ(std::string(preview.begin(), preview.end()), "the first raw's preview");
  expectNoNameRecordedTwice();
}

// A deleted photo's row may still stand in "handles.dat" with its mark: the next launch,
// which knows nothing of the delete but what the cache folder says, never files a later
// photo of the name under that mark.
TEST_F(CacheOwnerTest, ADeletedPhotosMarkNamesNoLaterPhotoAfterARestart) {
  load();
  const PtpObjectInfoStruct first = sized("IMG_20.JPG", 1000, 0, 1), later = sized("IMG_20.JPG", 2000, 0, 1);
  // The earlier launch, in a process of its own: the row's mark goes out, then the delete.
  // No thread of the save queue's holds a lock the child would need (the load's sweep).
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    PtpObjectInfoStruct row{};
    if (cacheStoreRecord(first) == 1 && cacheStoreObject(first, bytes("the first photo"))) {
      const std::vector<CachePhotoEntry> rows = cachePhotoEntries(first);
      if (rows.size() == 1 && cacheDelete(first) == 1) row = rows[0].record;
    }
    const bool sent = ::write(out[1], &row, sizeof row) == ssize_t(sizeof row);
    ::_exit(sent ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  ::close(out[1]);
  PtpObjectInfoStruct row{};
  const ssize_t got = ::read(out[0], &row, sizeof row);
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_EQ(got, ssize_t(sizeof row));
  ASSERT_TRUE(objectInfoPhotoMark(row)) << "the earlier launch handed out no mark";

  load();  // the next launch
  ASSERT_EQ(cacheStoreRecord(later), 1);
  ASSERT_TRUE(cacheStoreObject(later, bytes("a later photo of the name")));
  EXPECT_EQ(ownerRead(row), "<none>");
  EXPECT_EQ(ownerThumb(row), "<none>");
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(later);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(objectInfoPhotoMark(rows[0].record), objectInfoPhotoMark(row));
  EXPECT_EQ(ownerRead(rows[0].record), "a later photo of the name");
}

// A photo held under a record that knows only the name waits with the newest entry of the
// name, but is no photo of that entry's second: its store would keep it apart. A dated
// record reads an undated held photo only when its bytes show that second, and a photo
// held under its own second before it.
TEST_F(CacheOwnerTest, AHeldPhotoUnderANameOnlyRecordNeverAnswersADatedEntry) {
  load();
  readTimesFromHeads();
  const PtpObjectInfoStruct dated = sized("IMG_21.JPG", 1700001000, 0, 1), byName = sized("IMG_21.JPG", 0, 0, kObjectIdNone);
  ASSERT_EQ(cacheStoreRecord(dated), 1);
  ASSERT_EQ(cacheStoreThumb(dated, bytes("the dated photo's thumbnail")), 1);
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(byName, "a photo fetched by its name"));
  EXPECT_EQ(ownerRead(dated), "<none>");
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(dated, "the dated photo"));
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(byName, "another photo fetched by its name"));
  EXPECT_EQ(ownerRead(dated), "the dated photo");
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(byName, "T=1700001000;a photo of that second"));
  EXPECT_EQ(ownerRead(dated), "the dated photo");
  cacheGiveUpRefusedSaves();
}

// Two photos held for one entry under the very same record (a second body, no clock): the
// row goes on showing the one it showed first, which is the one its entry keeps once the
// folder is back; the device's record names the newest, which gets an entry of its own.
TEST_F(CacheOwnerTest, ARowShowsTheFirstPhotoHeldForItsEntry) {
  load();
  const std::string first = "the first held photo", second = "a second body's photo";
  const PtpObjectInfoStruct r = sized("IMG_22.JPG", 0, 0, 1);
  ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(r, first));
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(r);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(ownerRead(rows[0].record), first);
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(r, first));  // the same photo sent again
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(r, second + "x"));
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(r, second));
  EXPECT_EQ(ownerRead(rows[0].record), first);
  EXPECT_EQ(ownerRead(r), second);
  ASSERT_EQ(cacheRetryRefusedSaves(), 4u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
  EXPECT_EQ(ownerRead(rows[0].record), first);
  std::multiset<std::string> saved;
  for (const std::string& f : list(download)) saved.insert(readText(download + "/" + f));
  EXPECT_EQ(saved, (std::multiset<std::string>{first, second, second + "x"}));
  expectNoNameRecordedTwice();
}

// An entry is another handle's object, or without a handle a card file's listing: a record
// of one handle reads its thumbnail only when the two records prove one photo (the same
// second and size: a restarted device numbers anew). No handle, or the entry's own, reads
// it as before.
TEST_F(CacheOwnerTest, AThumbnailOfAnotherHandlesEntryIsReadOnlyWhenTheRecordsProveOnePhoto) {
  load();
  const PtpObjectInfoStruct two = sized("IMG_23.JPG", 0, 40, 2);
  ASSERT_EQ(cacheStoreRecord(two), 1);
  ASSERT_EQ(cacheStoreThumb(two, bytes("handle 2's thumbnail")), 1);
  const PtpObjectInfoStruct full = sized("IMG_24.JPG", 2000, 40, 3);
  ASSERT_EQ(cacheStoreRecord(full), 1);
  ASSERT_EQ(cacheStoreThumb(full, bytes("handle 3's thumbnail")), 1);
  const PtpObjectInfoStruct listed = sized("IMG_28.JPG", 0, 40, kObjectIdNone);
  ASSERT_EQ(cacheStoreRecord(listed), 1);
  ASSERT_EQ(cacheStoreThumb(listed, bytes("a card file's thumbnail")), 1);
  const struct {
    PtpObjectInfoStruct reading;
    const char* thumb;
  } cases[] = {
      {sized("IMG_23.JPG", 1700001000, 0, 1), "<none>"},
      {sized("IMG_23.JPG", 0, 40, 1), "<none>"},
      {sized("IMG_23.JPG", 0, 40, 2), "handle 2's thumbnail"},
      {sized("IMG_23.JPG", 0, 0, kObjectIdNone), "handle 2's thumbnail"},
      {sized("IMG_24.JPG", 2000, 40, 4), "handle 3's thumbnail"},
      {sized("IMG_24.JPG", 2000, 0, 4), "<none>"},
      {sized("IMG_28.JPG", 0, 40, 5), "<none>"},
      {sized("IMG_28.JPG", 0, 40, kObjectIdNone), "a card file's thumbnail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "handle " << c.reading.objectId << ", date " << c.reading.captureDate
                                      << ", size " << c.reading.objectCompressedSize);
    EXPECT_EQ(ownerThumb(c.reading), c.thumb);
  }
}

// A record that knows only the name (a card file's listing) is not the record an entry
// holds, though neither knows a date or size: its photo never joins the entry of a handle's
// thumbnail, nor does a delete by that handle's record later take it.
TEST_F(CacheOwnerTest, APhotoUnderANameOnlyRecordNeverJoinsAHandlesThumbnail) {
  load();
  const PtpObjectInfoStruct one = sized("IMG_25.JPG", 0, 0, 1), byName = sized("IMG_25.JPG", 0, 0, kObjectIdNone);
  ASSERT_EQ(cacheStoreRecord(one), 1);
  ASSERT_EQ(cacheStoreThumb(one, bytes("handle 1's thumbnail")), 1);
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(one);
  ASSERT_EQ(rows.size(), 1u);
  const auto path = cacheStoreObject(byName, bytes("a card file's photo"));
  ASSERT_TRUE(path);
  EXPECT_EQ(ownerRead(rows[0].record), "<none>");
  EXPECT_EQ(ownerThumb(rows[0].record), "handle 1's thumbnail");
  EXPECT_EQ(ownerRead(byName), "a card file's photo");
  cacheDelete(rows[0].record);
  EXPECT_EQ(readText(*path), "a card file's photo");
}

// A record with no entry of its own (its photo deleted) finds a look-alike whose record
// knows less: no date, or no size. That may be another photo, and its thumbnail is not this
// record's: nor once the look-alike holds a saved photo that shows that second and length,
// which proves nothing of a thumbnail the vaguer record brought.
TEST_F(CacheOwnerTest, AThumbnailOfAVaguerLookAlikeIsNeverAFullerRecords) {
  load();
  readTimesFromHeads();
  const std::string photo = "T=1700000000;photo";
  const PtpObjectInfoStruct undated = sized("IMG_26.JPG", 0, photo.size(), 1), unsized = sized("IMG_27.JPG", 1700000000, 0, 1);
  for (const PtpObjectInfoStruct& r : {undated, unsized}) {
    ASSERT_EQ(cacheStoreRecord(r), 1);
    ASSERT_EQ(cacheStoreThumb(r, bytes("a look-alike's thumbnail")), 1);
  }
  const struct {
    PtpObjectInfoStruct reading;
    const char* thumb;
  } reads[] = {
      {sized("IMG_26.JPG", 1700000000, photo.size(), 1), "<none>"},
      {sized("IMG_26.JPG", 0, photo.size(), 1), "a look-alike's thumbnail"},
      {sized("IMG_27.JPG", 1700000000, photo.size(), 1), "<none>"},
      {sized("IMG_27.JPG", 1700000000, 0, 1), "a look-alike's thumbnail"},
  };
  auto expectReads = [&] {
    for (const auto& c : reads) {
      SCOPED_TRACE(::testing::Message() << objectInfoFileName(c.reading) << " date " << c.reading.captureDate
                                        << " size " << c.reading.objectCompressedSize);
      EXPECT_EQ(ownerThumb(c.reading), c.thumb);
    }
  };
  expectReads();
  // The thumbnail came before the photo, under a record that fits both it and another.
  ASSERT_TRUE(cacheStoreObject(undated, bytes(photo)));
  ASSERT_TRUE(cacheStoreObject(unsized, bytes(photo)));
  expectReads();
  // Under the fuller record the device's thumbnail is its own.
  const PtpObjectInfoStruct full = sized("IMG_26.JPG", 1700000000, photo.size(), 1);
  ASSERT_EQ(cacheStoreThumb(full, bytes("the photo's thumbnail")), 1);
  EXPECT_EQ(ownerThumb(full), "the photo's thumbnail");
}

// A raw's preview under a record of another handle that knows less than an entry without
// bytes is kept apart, as a thumbnail is: the entry's row neither shows it nor deletes it.
TEST_F(CacheOwnerTest, APreviewUnderAVaguerRecordOfAnotherHandleNeverJoinsAnEntry) {
  load();
  const PtpObjectInfoStruct announced = sized("IMG_29.CR2", 1700001000, 0, 2), other = sized("IMG_29.CR2", 0, 0, 1);
  ASSERT_EQ(cacheStoreRecord(announced), 1);
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(announced);
  ASSERT_EQ(rows.size(), 1u);
  const auto preview = cacheStoreExtractedJpeg(other, nullptr, bytes("handle 1's preview"));
  ASSERT_TRUE(preview);
  std::vector<uint8_t> out;
  EXPECT_EQ(cacheReadExtractedJpeg(rows[0].record, out), 0);
  ASSERT_EQ(cacheReadExtractedJpeg(other, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "handle 1's preview");
  cacheDelete(rows[0].record);
  EXPECT_EQ(readText(*preview), "handle 1's preview");
}

// Bytes prove an entry's photo to be a fuller record's (a card file's listing, then the
// device's record with its handle, second and size): the entry takes that record, and a
// thumbnail that came under the vaguer one, which could be any photo of the name, is not
// shown in that record's row. One that came under the fuller record is.
TEST_F(CacheOwnerTest, AJoinedRecordShowsOnlyAThumbnailThatCameUnderWhatItKnows) {
  const std::string photo = "the card file's photo";
  const struct {
    const char* what;
    const char* name;
    bool deviceThumbFirst;
    const char* shown;
  } cases[] = {
      {"no thumbnail under the device's record", "IMG_30.JPG", false, "<none>"},
      {"the device's thumbnail stored before its bytes", "IMG_31.JPG", true, "the device's thumbnail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    const PtpObjectInfoStruct byName = sized(c.name, 0, 0, kObjectIdNone);
    const PtpObjectInfoStruct device = sized(c.name, 1700000000, photo.size(), 1);
    ASSERT_EQ(cacheStoreRecord(byName), 1);
    ASSERT_EQ(cacheStoreThumb(byName, bytes("a thumbnail by name")), 1);
    const auto path = cacheStoreObject(byName, bytes(photo));
    ASSERT_TRUE(path);
    ASSERT_EQ(cacheStoreRecord(device), 1);
    if (c.deviceThumbFirst) {
      ASSERT_EQ(cacheStoreThumb(device, bytes("the device's thumbnail")), 1);
    }
    ASSERT_EQ(cacheStoreObject(device, bytes(photo)), path);  // the same bytes: that photo
    EXPECT_EQ(cachePhotoEntries(device).size(), 1u);
    EXPECT_EQ(ownerRead(device), photo);
    EXPECT_EQ(ownerThumb(device), c.shown);
    ASSERT_EQ(cacheStoreThumb(device, bytes("the device's thumbnail")), 1);
    EXPECT_EQ(ownerThumb(device), "the device's thumbnail");
  }
}

// Nor does a kept-apart entry's thumbnail that came under a record knowing no size pass to
// the sized photo its bytes prove it: it may be another photo's of that second.
TEST_F(CacheOwnerTest, AJoinLeavesBehindAThumbnailOfAVaguerRecord) {
  load();
  const std::string photo = "the photo of that second";
  const PtpObjectInfoStruct full = sized("IMG_34.JPG", 1700000000, photo.size(), 1);
  const PtpObjectInfoStruct unsized = sized("IMG_34.JPG", 1700000000, 0, 1);
  const auto path = cacheStoreObject(full, bytes(photo));
  ASSERT_TRUE(path);
  ASSERT_EQ(cacheStoreRecord(unsized), 1);
  ASSERT_EQ(cacheStoreThumb(unsized, bytes("a thumbnail of that second")), 1);
  ASSERT_EQ(cacheStoreObject(unsized, bytes(photo)), path);  // the same bytes: that photo
  EXPECT_EQ(cachePhotoEntries(full).size(), 1u);
  EXPECT_EQ(ownerThumb(full), "<none>");
  EXPECT_EQ(ownerRead(full), photo);
}

// An entry whose photo never came (held, then lost to a restart) keeps its row's mark. A
// photo of another handle whose record does not prove it the same (a second body, a
// restarted device) takes an entry of its own: the row never comes to show it, nor its
// delete to remove it. One whose record proves it that photo takes the entry.
TEST_F(CacheOwnerTest, AnotherHandlesPhotoNeverTakesAnEntryWithoutBytes) {
  load();
  const std::string photo = "handle 2's photo";
  const struct {
    const char* name;
    uint64_t date;
    bool proven;  // both records dated and sized alike
  } cases[] = {{"IMG_35.JPG", 0, false}, {"IMG_36.JPG", 1700000000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PtpObjectInfoStruct one = sized(c.name, c.date, photo.size(), 1);
    const PtpObjectInfoStruct two = sized(c.name, 1700000000, photo.size(), 2);
    ASSERT_EQ(cacheStoreRecord(one), 1);
    const std::vector<CachePhotoEntry> rows = cachePhotoEntries(one);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(cacheStoreRecord(two), 1);
    const auto path = cacheStoreObject(two, bytes(photo));
    ASSERT_TRUE(path);
    EXPECT_EQ(ownerRead(two), photo);
    EXPECT_EQ(ownerRead(rows[0].record), c.proven ? photo : "<none>");
    EXPECT_EQ(cachePhotoEntries(two).size(), c.proven ? 1u : 2u);
    if (!c.proven) {
      ASSERT_EQ(cacheDelete(rows[0].record), 1);
      EXPECT_EQ(readText(*path), photo);
    }
  }
}

// A handed-out row's entry whose photo has not come keeps its record: a record that only
// agrees with it where one of them does not know (another photo of the row's handle, with a
// second and no size) takes an entry of its own. Merged into the row's record, it would make
// that record prove a third photo its own.
TEST_F(CacheOwnerTest, ARowsEntryWithoutBytesNeverLearnsFromARecordThatMayBeAnotherPhoto) {
  load();
  const std::string photo = "another handle's photo";
  const PtpObjectInfoStruct row = sized("IMG_37.JPG", 0, photo.size(), 1);
  ASSERT_EQ(cacheStoreRecord(row), 1);
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(row);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(cacheStoreRecord(sized("IMG_37.JPG", 1700000000, 0, 1)), 1);
  const PtpObjectInfoStruct two = sized("IMG_37.JPG", 1700000000, photo.size(), 2);
  ASSERT_EQ(cacheStoreRecord(two), 1);
  const auto path = cacheStoreObject(two, bytes(photo));
  ASSERT_TRUE(path);
  EXPECT_EQ(ownerRead(two), photo);
  EXPECT_EQ(ownerRead(rows[0].record), "<none>");
  ASSERT_EQ(cacheDelete(rows[0].record), 1);
  EXPECT_EQ(readText(*path), photo);
}

// A photo queued for an entry while an older one is still held for it (the one its row
// shows) is saved in an entry of its own, though it comes to the save worker first.
TEST_F(CacheOwnerTest, APhotoQueuedBehindAHeldOneNeverTakesItsEntry) {
  load();
  const std::string held = "the photo the row shows", later = "the next photo sent....";
  ASSERT_EQ(held.size(), later.size());
  const PtpObjectInfoStruct r = sized("IMG_38.JPG", 1700000000, held.size(), 1);
  PtpObjectInfoStruct row{};
  ASSERT_NO_FATAL_FAILURE(rowShowingHeld(r, held, row));
  auto kept = std::make_shared<std::vector<uint8_t>>(later.begin(), later.end());
  cacheQueueSave(CacheSave{.record = r, .bytes = *kept, .keeper = kept});  // the held one is tried again behind it
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
  EXPECT_TRUE(cacheRefusedSaves().empty());
  EXPECT_EQ(ownerRead(row), held);
  ASSERT_EQ(cacheDelete(row), 1);
  EXPECT_EQ(savedTexts(), (std::multiset<std::string>{later}));
  expectNoNameRecordedTwice();
}

// An undated entry takes a dated record once the record's photo, sent again, is its saved
// one (the intake reads no saved file: until then the record is kept apart), and learns its
// size. A thumbnail it had from its vaguer record may be another photo's (one the handle
// named when it was asked): neither that record nor the entry's row shows it.
TEST_F(CacheOwnerTest, ARecordThatLearnsASecondShowsNoThumbnailOfItsVaguerRecord) {
  load();
  readTimesFromHeads();
  const std::string photo = "T=1700000000;photo";
  const PtpObjectInfoStruct vague = sized("IMG_32.JPG", 0, 0, 2), full = sized("IMG_32.JPG", 1700000000, photo.size(), 2);
  const auto path = cacheStoreObject(vague, bytes(photo));
  ASSERT_TRUE(path);
  ASSERT_EQ(cacheStoreThumb(vague, bytes("a thumbnail handle 2 named")), 1);
  EXPECT_EQ(ownerThumb(vague), "a thumbnail handle 2 named");
  ASSERT_EQ(cacheStoreRecord(full), 1);
  EXPECT_EQ(ownerThumb(full), "<none>");
  ASSERT_TRUE(cacheStoreObject(full, bytes(photo)));
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(full);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(ownerRead(rows[0].record), photo);
  EXPECT_EQ(ownerThumb(full), "<none>");
  EXPECT_EQ(ownerThumb(rows[0].record), "<none>");
  ASSERT_EQ(cacheStoreThumb(full, bytes("the photo's thumbnail")), 1);
  EXPECT_EQ(ownerThumb(rows[0].record), "the photo's thumbnail");
  // Stored back under the row's mark (a turn), the record learns nothing: the thumbnail stays.
  PtpObjectInfoStruct turned = rows[0].record;
  turned.orientation = 6;
  ASSERT_EQ(cacheStoreRecord(turned), 1);
  EXPECT_EQ(ownerThumb(full), "the photo's thumbnail");
  EXPECT_EQ(readText(*path), photo);
}

// Photos held for one entry are tried again in their order: the first, which the entry's
// row showed, is stored in that entry even where a newer look-alike (a record sent since,
// with a thumbnail) waits for bytes too; the next ones take entries of their own, so the
// row never comes to show, nor its delete to remove, another photo.
TEST_F(CacheOwnerTest, APhotoHeldForAnEntryIsStoredInThatEntry) {
  load();
  const std::string first = "the first held photo", second = "a second body's photo";
  const PtpObjectInfoStruct r = sized("IMG_33.JPG", 0, 0, 1);
  ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(r, first));
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(r, second));
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(r);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(ownerRead(rows[0].record), first);
  // The device's record of a later photo, and its thumbnail, under the same record.
  ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_EQ(cacheStoreThumb(r, bytes("a later photo's thumbnail")), 1);
  // While the first is being written, the row still reads it, not the one after it. The
  // hook's state outlives the test's frame: the worker may still hold the hook.
  struct Pause {
    std::promise<void> reached, go;
    std::shared_future<void> goOn = go.get_future().share();
    bool once = false;
  };
  auto pause = std::make_shared<Pause>();
  std::future<void> reached = pause->reached.get_future();
  cacheSetBeforeRenameHook([pause, folder = download + "/"](const std::string& temp) {
    if (temp.rfind(folder, 0) == 0 && !pause->once) {
      pause->once = true;
      pause->reached.set_value();
      pause->goOn.wait();
    }
    return true;
  });
  const size_t retried = cacheRetryRefusedSaves();
  const bool paused = reached.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (paused) {
    EXPECT_EQ(ownerRead(rows[0].record), first);
  }
  pause->go.set_value();
  const bool drained = cacheWaitForSaves(std::chrono::seconds(20));
  cacheSetBeforeRenameHook(nullptr);
  ASSERT_EQ(retried, 2u);
  ASSERT_TRUE(paused) << "no photo reached its rename";
  ASSERT_TRUE(drained);
  EXPECT_EQ(ownerRead(rows[0].record), first);
  EXPECT_EQ(savedTexts(), (std::multiset<std::string>{first, second}));
  ASSERT_EQ(cacheDelete(rows[0].record), 1);
  EXPECT_EQ(savedTexts(), (std::multiset<std::string>{second}));
  expectNoNameRecordedTwice();
}

// A photo whose record fits an entry only where one of them does not know (here no size),
// while that entry holds another photo's preview, is held for an entry of its own: the
// preview's row never shows it while it waits, as its store would keep them apart too.
TEST_F(CacheOwnerTest, APhotoHeldUnderAVaguerRecordNeverAnswersARowWithBytes) {
  load();
  const PtpObjectInfoStruct previewed = sized("IMG_39.CR2", 0, 56, 1);
  ASSERT_TRUE(cacheStoreExtractedJpeg(previewed, nullptr, bytes("another photo's preview")));
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(previewed);
  ASSERT_EQ(rows.size(), 1u);
  const PtpObjectInfoStruct r = sized("IMG_39.CR2", 0, 0, 1);
  ASSERT_EQ(cacheStoreRecord(r), 1);
  const std::string photo(56, 'x');
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(r, photo));
  EXPECT_EQ(ownerRead(rows[0].record), "<none>");
  EXPECT_EQ(ownerRead(r), photo);
  ASSERT_EQ(cacheRetryRefusedSaves(), 1u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
  EXPECT_EQ(ownerRead(rows[0].record), "<none>");
  EXPECT_EQ(ownerRead(r), photo);
}

// A photo held for an entry of its own (its record knew only its handle and name, and a card
// file's entry of that name held bytes) turns out, tried again, to be those very bytes: the
// entry joins the one that holds them. Its row, which showed the held photo, never comes to
// show another photo the viewer fetches for it, nor its delete to remove that one's file.
TEST_F(CacheOwnerTest, AHeldPhotoFoundSavedByALookAlikeLeavesItsRowNoEntryForAnother) {
  load();
  const std::string photo = "the photo, saved from the card";
  ASSERT_TRUE(cacheStoreObject(sized("IMG_40.JPG", 0, 0, kObjectIdNone), bytes(photo)));
  const PtpObjectInfoStruct r = sized("IMG_40.JPG", 0, 0, 1);
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(r, photo));
  std::optional<PtpObjectInfoStruct> row;
  for (const CachePhotoEntry& e : cachePhotoEntries(r))
    if (ownerRead(e.record) == photo && e.recordFile != "IMG_40.JPG.obj") row = e.record;
  ASSERT_TRUE(row) << "no row of its own shows the held photo";
  ASSERT_EQ(cacheRetryRefusedSaves(), 1u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
  const std::string read = ownerRead(*row);
  EXPECT_TRUE(read == photo || read == "<none>") << read;
  // The viewer then fetches the row's photo from the device by its handle: another photo now.
  const std::string other = "a later photo of handle 1";
  const auto path = cacheStoreObject(*row, bytes(other));
  EXPECT_NE(ownerRead(*row), other);
  cacheDelete(*row);
  if (path) {
    EXPECT_EQ(readText(*path), other);
  }
  EXPECT_EQ(savedTexts().count(photo), 1u);
}

// A photo held for an entry whose record has learned a handle since (a card file's listing,
// then the device's name-only record) is still stored there when tried again, though another
// photo also waits for that entry: the row shows the first and never the second.
TEST_F(CacheOwnerTest, AHeldPhotoStaysWithItsEntryAfterItsRecordLearnsAHandle) {
  load();
  const std::string saved = "a photo saved before...", first = "the first held photo...",
                    second = "the second held photo..";
  const PtpObjectInfoStruct card = sized("IMG_41.JPG", 0, 0, kObjectIdNone);
  const PtpObjectInfoStruct earlier = sized("IMG_41.JPG", 0, saved.size(), kObjectIdNone);
  ASSERT_TRUE(cacheStoreObject(earlier, bytes(saved)));
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(card, first));  // kept apart from the saved photo
  ASSERT_EQ(cacheDelete(earlier), 1);
  const PtpObjectInfoStruct device = sized("IMG_41.JPG", 0, 0, 1);
  ASSERT_EQ(cacheStoreRecord(device), 1);  // the held photo's entry learns handle 1
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(device, second));
  const std::vector<CachePhotoEntry> rows = cachePhotoEntries(device);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(ownerRead(rows[0].record), first);
  ASSERT_EQ(cacheRetryRefusedSaves(), 2u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
  EXPECT_EQ(ownerRead(rows[0].record), first);
  EXPECT_EQ(savedTexts(), (std::multiset<std::string>{first, second}));
  ASSERT_EQ(cacheDelete(rows[0].record), 1);
  EXPECT_EQ(savedTexts(), (std::multiset<std::string>{second}));
}

// A photo held for an entry that is then deleted keeps that entry's stem from later photos:
// tried again, it never lands in a later photo's entry, whose delete would remove it.
TEST_F(CacheOwnerTest, AStemAHeldPhotoNamesIsNeverGivenToALaterPhoto) {
  load();
  const std::string held = "the held photo of handle 2", later = "a later photo of handle 2.";
  ASSERT_EQ(held.size(), later.size());
  const PtpObjectInfoStruct r = sized("IMG_42.JPG", 0, held.size(), 2);
  ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_NO_FATAL_FAILURE(holdRefusedSave(r, held));
  ASSERT_EQ(cacheDelete(r), 1);
  const PtpObjectInfoStruct next = sized("IMG_42.JPG", 1700001000, later.size(), 2);
  ASSERT_EQ(cacheStoreRecord(next), 1);
  ASSERT_EQ(cacheStoreThumb(next, bytes("the later photo's thumbnail")), 1);
  ASSERT_EQ(cacheRetryRefusedSaves(), 1u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
  EXPECT_EQ(savedTexts(), (std::multiset<std::string>{held}));
  EXPECT_EQ(ownerThumb(next), "the later photo's thumbnail");
  EXPECT_EQ(ownerRead(next), "<none>");
  cacheDelete(next);
  EXPECT_EQ(savedTexts(), (std::multiset<std::string>{held}));
}

// A row that showed a photo held for its entry, which went with the process: the entry is a
// record again. A photo under a record that knows less than it (no handle: a card file's
// listing of the name and second; or no size, the length of its bytes aside) may be another
// photo than the one the row showed: it takes an entry of its own, or the row would come to
// show it and its delete remove its file.
TEST_F(CacheOwnerTest, BytesUnderAVaguerRecordNeverJoinARowsEntryWithoutBytes) {
  const std::string held = "the photo the row showed";
  const struct {
    const char* what;
    PtpObjectInfoStruct row, later;
    std::string photo;
  } cases[] = {
      {"no handle", sized("IMG_43.JPG", 1700001000, 0, 2), sized("IMG_43.JPG", 1700001000, 0, kObjectIdNone),
       "a later photo, of another length"},
      {"no size", sized("IMG_44.JPG", 0, held.size(), 1), sized("IMG_44.JPG", 0, 0, 1), "another photo, same size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    PtpObjectInfoStruct row{};
    ASSERT_NO_FATAL_FAILURE(rowShowingHeld(c.row, held, row));
    cacheGiveUpRefusedSaves();  // the held photo is lost with the process
    load();                     // the next launch
    const std::string& photo = c.photo;
    if (c.row.objectCompressedSize) ASSERT_EQ(photo.size(), c.row.objectCompressedSize);
    const auto path = cacheStoreObject(c.later, bytes(photo));
    ASSERT_TRUE(path);
    EXPECT_EQ(ownerRead(c.later), photo);
    EXPECT_EQ(ownerRead(row), "<none>");
    cacheDelete(row);
    EXPECT_EQ(readText(*path), photo);
    expectNoNameRecordedTwice();
    unloadAndEmpty();
  }
}

// A raw's entry whose saved preview came under an undated record, and whose saved photo is
// the device's photo for its handle sent since (another photo, as a restarted device may
// hold: given to the entry's row by the rule, or sent under the very same record): what
// proves that photo the one a dated record names never teaches the entry that second, or
// the dated record would read the other photo's preview. The photo itself it still reads.
TEST_F(CacheOwnerTest, AnEntryNeverLearnsWhatItsSavedPreviewDidNotComeUnder) {
  readTimesFromHeads();
  const std::string preview = "the first photo's preview", raw = "T=1700001000; the photo sent since";
  for (const bool row : {true, false}) {
    SCOPED_TRACE(row ? "given to the row, then joined by its bytes" : "sent since, then its dated record and photo");
    load();
    const std::string name = row ? "IMG_46.CR2" : "IMG_47.CR2";
    const PtpObjectInfoStruct undated = sized(name, 0, raw.size(), 1);
    ASSERT_EQ(cacheStoreRecord(undated), 1);
    ASSERT_TRUE(cacheStoreExtractedJpeg(undated, nullptr, bytes(preview)));
    PtpObjectInfoStruct shown = undated;
    if (row) {
      const std::vector<CachePhotoEntry> rows = cachePhotoEntries(undated);
      ASSERT_EQ(rows.size(), 1u);
      shown = rows[0].record;
    }
    std::vector<uint8_t> out;
    ASSERT_EQ(cacheReadExtractedJpeg(shown, out), 1);
    ASSERT_TRUE(cacheStoreObject(shown, bytes(raw)));
    const PtpObjectInfoStruct dated = sized(name, 1700001000, raw.size(), 1);
    ASSERT_EQ(cacheStoreRecord(dated), 1);
    // The intake reads no saved file: the record alone reads nothing of the undated entry's
    // photo until that photo's own bytes come under it.
    if (!row) {
      EXPECT_EQ(ownerRead(dated), "<none>");
    }
    ASSERT_TRUE(cacheStoreObject(dated, bytes(raw)));
    EXPECT_EQ(cacheReadExtractedJpeg(dated, out), 0) << std::string(out.begin(), out.end());
    EXPECT_EQ(cacheReadExtractedJpeg(shown, out), 1);
    EXPECT_EQ(std::string(out.begin(), out.end()), preview);
    EXPECT_EQ(ownerRead(dated), raw);
    EXPECT_EQ(ownerRead(shown), raw);
    EXPECT_EQ(savedTexts(), (std::multiset<std::string>{preview, raw}));
    expectNoNameRecordedTwice();
    unloadAndEmpty();
  }
}

// A row shows a photo held for its entry. While the save worker writes another photo, a
// second body's photo under the very same record is queued, and the held one is tried again
// behind it (that other save succeeded, or Try Again): the held photo was there first and
// keeps the row's entry; the look-alike takes one of its own. While the look-alike is written
// the row reads its own photo, and the row's delete removes only the held photo's file.
TEST_F(CacheOwnerTest, AHeldPhotoKeepsItsRowsEntryFromALookAlikeQueuedAheadOfIt) {
  const std::string held = "the photo the row shows", other = "a second body's photo..",
                    writing = "a photo of another name, being written";
  ASSERT_EQ(held.size(), other.size());
  const struct {
    const char* what;
    uint32_t handle;
    uint64_t date;
    size_t size;
  } kinds[] = {
      {"dated and sized", 1, 1700002000, held.size()},
      {"undated", 1, 0, held.size()},
      {"name only", kObjectIdNone, 0, 0},
  };
  int n = 0;
  for (const auto& k : kinds) {
    for (const bool tryAgain : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (tryAgain ? ", Try Again" : ", another save succeeded"));
      load();
      const std::string name = "IMG_6" + std::to_string(n++) + ".JPG";
      const PtpObjectInfoStruct r = sized(name, k.date, k.size, k.handle);
      PtpObjectInfoStruct row{};
      ASSERT_NO_FATAL_FAILURE(rowShowingHeld(r, held, row));
      {
        RenamePause pause(download + "/", {writing, other});
        auto queue = [](const PtpObjectInfoStruct& record, const std::string& text) {
          auto kept = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
          cacheQueueSave(CacheSave{.record = record, .bytes = *kept, .keeper = kept});
        };
        queue(sized("DSC_" + name, 1700003000, writing.size(), 9), writing);
        ASSERT_TRUE(pause.reached(writing));
        queue(r, other);
        if (tryAgain) {
          ASSERT_EQ(cacheRetryRefusedSaves(), 1u);
        }
        pause.release(writing);
        ASSERT_TRUE(pause.reached(other));
        EXPECT_EQ(ownerRead(row), held);
        pause.release(other);
        ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(20)));
      }
      EXPECT_TRUE(cacheRefusedSaves().empty());
      EXPECT_EQ(ownerRead(row), held);
      std::multiset<std::string> rows;
      for (const CachePhotoEntry& e : cachePhotoEntries(r)) rows.insert(ownerRead(e.record));
      EXPECT_EQ(rows, (std::multiset<std::string>{held, other}));
      EXPECT_EQ(savedTexts(), (std::multiset<std::string>{writing, held, other}));
      expectNoNameRecordedTwice();
      ASSERT_EQ(cacheDelete(row), 1);
      EXPECT_EQ(savedTexts(), (std::multiset<std::string>{writing, other}));
      unloadAndEmpty();
    }
  }
}

}  // namespace
