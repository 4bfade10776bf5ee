// A save folder that stops answering (a network share out of reach), at the cache: what the
// intake stores (a record, a thumbnail, a photo queued for its save) never waits on it, and
// a save whose look for a free name waits there while a delete or a load changes the
// tables is decided again. Once the folder answers, every photo is saved with its own bytes.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ptp/cache/cache_save_queue.h"
#include "tests/ptp/cache/cache_fixture.h"
#include "tests/support/hung_folder.h"

namespace cache_hung_folder_test {

using kvtest::HungFolder;
using namespace std::chrono_literals;

constexpr const char* kNoFuse = "no FUSE here (needs root and /dev/fuse): the save folder cannot be made to hang";

// A step run on a thread of its own while the folder holds a call.
class Step {
 public:
  Step(HungFolder& hung, std::function<void()> step)
      : hung_(hung), before_(hung.held()), ended_(done_.get_future()), thread_([this, step = std::move(step)] {
          tid_ = ::gettid();
          step();
          done_.set_value();
        }) {}
  ~Step() {
    hung_.release();
    join();
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

  // Until the step waits on a call of its own into the folder (true) or ends (false). A call
  // that the kernel holds behind the folder's own (an unlink in a folder whose lookup is
  // held) never reaches it: `shown` tells that the step got that far.
  bool reachesTheFolder(const std::function<bool()>& shown = {}) {
    while (ended_.wait_for(2ms) != std::future_status::ready)
      if ((hung_.held() > before_ && waitsOnFuse()) || (shown && shown())) return true;
    return false;
  }
  // Whether the step ended without a call into the folder; the folder is let go if not.
  bool endsWithoutTheFolder() {
    if (!reachesTheFolder()) return true;
    hung_.release();
    return false;
  }
  const std::string& seen() const { return seen_; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  // A file of /proc, or nothing once the thread is gone.
  static std::string procText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(fd);
    return text;
  }
  // Whether the step's thread waits for an answer of the folder's: a call held there may
  // also be one the kernel sends of its own (the release of a file closed earlier).
  bool waitsOnFuse() const {
    const pid_t tid = tid_;
    if (tid == 0) return false;
    for (const char* what : {"wchan", "stack"}) {
      const std::string text = procText("/proc/self/task/" + std::to_string(tid) + "/" + what);
      if (text.find("fuse") != std::string::npos || text.find("request_wait_answer") != std::string::npos) {
        seen_ = text;
        return true;
      }
    }
    return false;
  }

  HungFolder& hung_;
  const size_t before_;
  std::atomic<pid_t> tid_{0};
  mutable std::string seen_;  // where the step's thread waited, for a failure's message
  std::promise<void> done_;
  std::future<void> ended_;
  std::thread thread_;
};

class CacheHungFolderTest : public CacheTest {
 protected:
  void TearDown() override {
    if (hung) hung->release();
    cacheWaitForSaves(60s);
    cacheSetCaptureTimeReader(nullptr);
    CacheTest::TearDown();
    hung.reset();
  }

  // The cache loaded with a save folder that stops answering any call once armed.
  bool loadOnAHungFolder() {
    hung = std::make_unique<HungFolder>(HungFolder::At::Any, "", 60s, false);
    if (!hung->available()) return false;
    EXPECT_EQ(cacheLoad(cache.c_str(), hung->path().c_str()), 1);
    return true;
  }

  // Name and bytes of every file the folder holds (read behind it).
  std::map<std::string, std::string> savedFiles() const {
    std::map<std::string, std::string> out;
    for (const std::string& f : list(hung->backing())) out[f] = readText(hung->backing() + "/" + f);
    return out;
  }

  static std::string read(const PtpObjectInfoStruct& r) {
    std::vector<uint8_t> out;
    if (!cacheReadObject(r, out)) return "<none>";
    return std::string(out.begin(), out.end());
  }
  static std::string thumb(PtpObjectInfoStruct r) {
    std::vector<uint8_t> out;
    if (!cacheReadThumb(r, out)) return "<none>";
    return std::string(out.begin(), out.end());
  }
  static PtpObjectInfoStruct sized(const std::string& name, uint64_t date, size_t size, uint32_t handle) {
    PtpObjectInfoStruct r = record(name, handle, date);
    r.objectCompressedSize = uint32_t(size);
    return r;
  }

  std::unique_ptr<HungFolder> hung;
};

// An undated photo is saved; the folder then stops answering, in another photo's save. A
// dated record of that name, its thumbnail and its photo arrive (in the decoder's order, the
// thumbnail first, or the photo alone): every store is taken at once, with no call into
// the folder, and the row shows the thumbnail. The record cannot tell whether it is the
// undated photo: it stays apart until bytes prove it. Once the folder answers, the same
// photo's save finds its bytes saved and joins the two into one row that knows the date;
// another photo is saved beside it with its own bytes.
TEST_F(CacheHungFolderTest, TheIntakeNeverReadsTheSaveFolderToTellAnUndatedPhotoFromADatedRecord) {
  const std::string photo = "T=5000;the photo", other = "T=9000;another!!";
  ASSERT_EQ(photo.size(), other.size());
  struct Case {
    const char* what;
    const char* order;  // R the record, T its thumbnail, O its photo
    bool same;          // the dated record's photo is the undated one
  };
  const Case cases[] = {
      {"the same photo again", "RTO", true},       {"another photo", "RTO", false},
      {"the same, thumbnail first", "TRO", true},  {"another, thumbnail first", "TRO", false},
      {"the same photo alone", "O", true},         {"another photo alone", "O", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!loadOnAHungFolder()) GTEST_SKIP() << kNoFuse;
    readTimesFromHeads();
    const PtpObjectInfoStruct undated = sized("DSC1.JPG", 0, photo.size(), 1);
    const PtpObjectInfoStruct dated = sized("DSC1.JPG", 5000, photo.size(), 1);
    const PtpObjectInfoStruct blocker = sized("IMG_2.JPG", 7000, 7, 2);
    const std::string second = c.same ? photo : other;
    ASSERT_EQ(cacheStoreRecord(undated), 1);
    cacheQueueSave(textSave(undated, photo));
    ASSERT_TRUE(cacheWaitForSaves(30s));
    ASSERT_EQ(savedFiles(), (std::map<std::string, std::string>{{"DSC1.JPG", photo}}));

    hung->arm();
    ASSERT_EQ(cacheStoreRecord(blocker), 1);
    cacheQueueSave(textSave(blocker, "blocker"));
    ASSERT_TRUE(hung->waitHung()) << "the other photo's save never reached the folder";
    {
      Step intake(*hung, [&] {
        for (const char* s = c.order; *s; ++s) {
          if (*s == 'R') {
            EXPECT_EQ(cacheStoreRecord(dated), 1);
          } else if (*s == 'T') {
            EXPECT_EQ(cacheStoreThumb(dated, bytes("thumb " + second)), 1);
          } else {
            cacheQueueSave(textSave(dated, second));
          }
        }
      });
      EXPECT_TRUE(intake.endsWithoutTheFolder()) << "the intake waited on the save folder:\n" << intake.seen();
      intake.join();
      EXPECT_GT(hung->held(), 0u) << "the folder answered meanwhile: the case is not shown";
      if (std::string_view(c.order).find('T') != std::string_view::npos) {
        EXPECT_EQ(thumb(dated), "thumb " + second);
      }
    }
    hung->release();
    ASSERT_TRUE(cacheWaitForSaves(30s));
    EXPECT_TRUE(cacheRefusedSaves().empty());
    EXPECT_FALSE(hung->heldToTheBound()) << "something waited on the folder until its bound";

    const std::vector<CachePhotoEntry> rows = cachePhotoEntries(dated);
    if (c.same) {
      EXPECT_EQ(savedFiles(), (std::map<std::string, std::string>{{"DSC1.JPG", photo}, {"IMG_2.JPG", "blocker"}}));
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].record.captureDate, 5000u);
      EXPECT_EQ(read(rows[0].record), photo);
      PtpObjectInfoStruct onDisk{};
      ASSERT_EQ(cacheReadRecordFile(cache + "/" + rows[0].recordFile, &onDisk), 1);
      EXPECT_EQ(onDisk.captureDate, 5000u);
    } else {
      EXPECT_EQ(savedFiles(), (std::map<std::string, std::string>{
                                  {"DSC1.JPG", photo}, {"DSC1_2.JPG", other}, {"IMG_2.JPG", "blocker"}}));
      ASSERT_EQ(rows.size(), 2u);
      std::multiset<std::string> shown;
      for (const CachePhotoEntry& row : rows) shown.insert(read(row.record));
      EXPECT_EQ(shown, (std::multiset<std::string>{photo, other}));
    }
    EXPECT_EQ(read(dated), second);
    if (std::string_view(c.order).find('T') != std::string_view::npos) {
      EXPECT_EQ(thumb(dated), "thumb " + second);
    }
    cacheSetCaptureTimeReader(nullptr);
    cacheLoad(nullptr, nullptr);
    hung.reset();
    unloadAndEmpty();
  }
}

// A photo's save looks for a free name (another photo of the name has it) without the
// writers' lock, and the folder stops answering in that look. Meanwhile the photo is
// deleted, or the other photo is, or the cache is loaded again (Load Session): the save
// decides again once the folder answers. Every photo left ends saved with its own bytes,
// under a name no other photo's identity records, and none is written over another.
TEST_F(CacheHungFolderTest, ADeleteOrALoadDuringASavesLookForANameLeavesEveryPhotoItsOwnBytes) {
  const std::string x = "the first photo", y = "the second photo, longer";
  const PtpObjectInfoStruct first = sized("IMG_1.JPG", 1000, x.size(), 1);
  const PtpObjectInfoStruct second = sized("IMG_1.JPG", 2000, y.size(), 2);
  enum class During { DeleteIt, DeleteTheOther, Load };
  struct Case {
    const char* what;
    During during;
  };
  const Case cases[] = {
      {"the photo deleted", During::DeleteIt},
      {"the other photo of the name deleted", During::DeleteTheOther},
      {"the cache loaded again", During::Load},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!loadOnAHungFolder()) GTEST_SKIP() << kNoFuse;
    ASSERT_EQ(cacheStoreRecord(first), 1);
    cacheQueueSave(textSave(first, x));
    ASSERT_TRUE(cacheWaitForSaves(30s));
    ASSERT_EQ(savedFiles(), (std::map<std::string, std::string>{{"IMG_1.JPG", x}}));

    ASSERT_EQ(cacheStoreRecord(second), 1);
    hung->arm();
    cacheQueueSave(textSave(second, y));
    ASSERT_TRUE(hung->waitHung()) << "the second photo's save never reached the folder";
    {
      // Whatever the step asks of the folder waits too (a delete's unlink, the load's look
      // for stale temporaries), holding the writers' lock: the save relocks after it.
      Step step(*hung, [&] {
        if (c.during == During::DeleteIt) {
          EXPECT_EQ(cacheDelete(second), 1);
        } else if (c.during == During::DeleteTheOther) {
          EXPECT_EQ(cacheDelete(first), 1);
        } else {
          EXPECT_EQ(cacheLoad(cache.c_str(), hung->path().c_str()), 1);
        }
      });
      // The other photo's entry gone, its delete waits only on the unlink of its file.
      step.reachesTheFolder([&] { return c.during == During::DeleteTheOther && cacheCount() == 1; });
      EXPECT_EQ(cacheSaveInHand(), "IMG_1.JPG") << "the save is not in its look";
      EXPECT_GT(hung->held(), 0u) << "the folder answered meanwhile: the case is not shown";
      hung->release();
    }
    ASSERT_TRUE(cacheWaitForSaves(30s));
    EXPECT_TRUE(cacheRefusedSaves().empty());
    EXPECT_FALSE(hung->heldToTheBound()) << "something waited on the folder until its bound";

    const std::map<std::string, std::string> saved = savedFiles();
    if (c.during != During::DeleteTheOther) {
      EXPECT_EQ(saved.count("IMG_1.JPG") ? saved.at("IMG_1.JPG") : "<none>", x) << "the first photo's file";
      EXPECT_EQ(read(first), x);
    }
    if (c.during != During::DeleteIt) {
      EXPECT_EQ(read(second), y);
    }
    // Every other file holds the second photo, once at most.
    size_t ofSecond = 0;
    for (const auto& [name, bytes] : saved) {
      if (name == "IMG_1.JPG" && c.during != During::DeleteTheOther) continue;
      EXPECT_EQ(bytes, y) << name;
      ++ofSecond;
    }
    if (c.during == During::DeleteIt) {
      EXPECT_LE(ofSecond, 1u);  // saved again after its delete, or not at all
    } else {
      EXPECT_EQ(ofSecond, 1u);
    }
    // Across a restart each row reads its own photo.
    ASSERT_EQ(cacheLoad(cache.c_str(), hung->path().c_str()), 1);
    for (const PtpObjectInfoStruct& r : {first, second})
      for (const CachePhotoEntry& row : cachePhotoEntries(r)) {
        const std::string shown = read(row.record);
        EXPECT_TRUE(shown == (row.record.captureDate == 1000 ? x : y)) << row.recordFile << " reads " << shown;
      }
    cacheLoad(nullptr, nullptr);
    hung.reset();
    unloadAndEmpty();
  }
}

}  // namespace cache_hung_folder_test
