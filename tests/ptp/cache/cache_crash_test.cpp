// A process killed at any step of a save, and the next launch: the restarted device's
// photo of the same name is saved beside the earlier one's, never under a name the
// earlier entry still holds, and the earlier entry never opens the later photo.
#include <map>

#include "tests/ptp/cache/cache_fixture.h"
#include "tests/ptp/cache/held_writer_process.h"

namespace {

class CacheCrashTest : public CacheTest {
 protected:
  // Every saved name an identity in the cache folder lists, with how many list it.
  std::map<std::string, int> claimedNames() {
    std::map<std::string, int> names;
    for (const std::string& file : list(cache)) {
      if (!file.ends_with(".saved")) continue;
      const std::string text = readText(cache + "/" + file);
      size_t at = 0;
      while ((at = text.find("owned ", at)) != std::string::npos) {
        const size_t space = text.find(' ', at + 6), end = text.find('\n', at);
        ++names[text.substr(space + 1, end - space - 1)];
        at = end;
      }
    }
    return names;
  }

  // Neither the earlier record nor the path it opens gives the later photo's bytes.
  void expectApart(const PtpObjectInfoStruct& earlier, const std::string& earlierBytes,
                   const PtpObjectInfoStruct& later, const std::string& laterBytes) {
    for (const auto& [name, count] : claimedNames()) EXPECT_EQ(count, 1) << name << " is named by two entries";
    std::vector<uint8_t> read;
    if (cacheReadObject(earlier, read)) {
      EXPECT_EQ(std::string(read.begin(), read.end()), earlierBytes) << "the earlier entry opened another photo";
    }
    ASSERT_EQ(cacheReadObject(later, read), 1);
    EXPECT_EQ(std::string(read.begin(), read.end()), laterBytes);
    EXPECT_NE(cacheObjectPath(earlier), cacheObjectPath(later));
  }
};

TEST_F(CacheCrashTest, AKillAtAnyStepOfASaveLeavesNoNameThatTwoPhotosShare) {
  struct Case {
    const char* what;
    bool inSaveFolder;  // the write held when the process is killed
  };
  const Case cases[] = {{"killed while its identity is written", false}, {"killed while its photo is written", true}};
  // As long as each other: only the capture dates tell the two photos apart.
  const std::string earlierBytes = "the earlier photo", laterBytes = "the later  photo";
  PtpObjectInfoStruct earlier = record("IMG_0005.JPG", 5, 1000), later = record("IMG_0005.JPG", 5, 2000);
  earlier.objectCompressedSize = later.objectCompressedSize = uint32_t(earlierBytes.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    ASSERT_EQ(cacheStoreRecord(earlier), 1);
    ASSERT_EQ(cacheStoreThumb(earlier, bytes("thumb")), 1);
    // The save's first write into that folder is held: the identity, or the photo itself.
    kvtest::HeldWriterProcess writer(c.inSaveFolder ? download : cache,
                                     [&] { cacheStoreObject(earlier, bytes(earlierBytes)); });
    ASSERT_TRUE(writer.held());
    writer.kill();

    // The next launch; the device, restarted, shows another photo under that handle and name.
    load();
    ASSERT_EQ(cacheStoreRecord(later), 1);
    ASSERT_TRUE(cacheStoreObject(later, bytes(laterBytes)));
    expectApart(earlier, earlierBytes, later, laterBytes);
    // And the launch after.
    load();
    expectApart(earlier, earlierBytes, later, laterBytes);

    unloadAndEmpty();
  }
}

}  // namespace
