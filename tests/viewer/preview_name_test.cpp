// A raw's preview is saved under the name its own raw was saved under, through the real
// window against the simulator: the device restarts and repeats a raw's name, so the new
// raw is saved as "X_2.CR2"; its preview, cut on a click or pushed by the device, is
// "X_2.CR2.ext.jpg", never a name that pairs it with the earlier photo "X.CR2", also when
// the click comes while the raw's own save is still being written to a slow folder.
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "photo_identity_fixture.h"
#include "ptp/cache/cache_save_queue.h"
#include "share/share_decoder.h"

using namespace std::chrono_literals;

namespace preview_name_test {

using namespace photo_identity;

enum class Preview { Clicked, Pushed };

struct Case {
  const char* label;
  Preview preview;
  bool firstHasPreview;  // the first session's raw has its preview saved too
  bool secondWhole;      // the second session's raw is saved whole (not only its thumbnail)
  bool whileRawSaves = false;  // the second raw is clicked while its own save is still being written
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

// "X.CR2" -> "X_2.CR2", as the save folder makes a taken name unique.
std::string second(const std::string& name) {
  const size_t dot = name.rfind('.');
  return name.substr(0, dot) + "_2" + name.substr(dot);
}

class PreviewName : public PhotoIdentity, public ::testing::WithParamInterface<Case> {
 protected:
  // The device pushes a raw (whole, or only its thumbnail) and, when asked for, its
  // preview comes as the case has it: the device pushes it right behind the raw (opcode
  // 177 unasked, 249 as a reply), or the window's click cuts it through the device once
  // the raw is saved. Done once the save folder holds `files` files.
  // With `rawHeld`, the raw's own write into the save folder is held (a slow folder) until
  // the click has shown its preview.
  void shot(const devsim::DemoShot& s, bool whole, bool withPreview, uint8_t opcode, size_t files,
            bool rawHeld = false) {
    std::optional<kvtest::HeldFolder> slow;
    if (rawHeld) slow.emplace(save.toStdString(), 20s);
    pushShot(s, whole);
    const bool pushed = withPreview && GetParam().preview == Preview::Pushed;
    if (pushed) {
      ASSERT_TRUE(opcode == 177 ? sim->pushControl(177, s.jpeg) : sim->sendControlReply(249, 0x2001, s.jpeg));
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(s, false) >= 0; }, 120s));
    const bool clicked = withPreview && !pushed;
    if (slow) {
      slow->waitHeld();
      ASSERT_TRUE(slow->held()) << "the raw's save was not under way";
    } else {
      settled(files - (clicked ? 1 : 0));
    }
    if (!clicked) return;
    EXPECT_EQ(click(rowOf(s, false), [] { return false; }), bytesOf(s.jpeg));
    if (slow) {
      EXPECT_TRUE(slow->held()) << "the raw was saved before the click showed its preview";
      slow->release();
    }
    settled(files);
  }
  void settled(size_t files) {
    auto done = [&] { return idle() && cacheSavesPending() == 0 && contentsOf(save).size() >= files; };
    ASSERT_TRUE(kvtest::waitUntil(done, 60s)) << contentsOf(save).size() << " files";
    // A preview queued behind its raw is no photo the count above sees: its temporary may be
    // all there is of it yet.
    ASSERT_TRUE(cacheWaitForSaves(60s));
  }
};

// Session 1 pushes a raw whole (and, by the case, has its preview); the device restarts
// and session 2 pushes another raw of that name, taken later, and has its preview. Every
// file of the save folder holds the bytes its name says: each raw's preview is beside
// that raw's own file. A raw kept only as its thumbnail has no saved file to be beside:
// its preview keeps the device's name, made unique.
TEST_P(PreviewName, APreviewIsSavedBesideItsOwnRaw) {
  const Case& c = GetParam();
  const devsim::DemoShot first = devsim::makeDemoShot(kSeedBefore, 4, kCaptureBefore);
  devsim::DemoShot later = devsim::makeDemoShot(kSeedAfter, 4, kCaptureAfter);
  later.fileName = first.fileName;  // a reset file counter
  ASSERT_TRUE(first.isRaw());
  ASSERT_NE(first.jpeg, later.jpeg);
  ASSERT_LE(first.file.size(), kShareWholeObjectMax);
  ASSERT_LE(later.file.size(), kShareWholeObjectMax);

  connect(2);
  shot(first, true, c.firstHasPreview, 177, 1 + size_t(c.firstHasPreview));
  endSession();

  connect(2);  // the device restarted
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == 1 && idle(); }, 120s));
  shot(later, c.secondWhole, true, 249, 2 + size_t(c.firstHasPreview) + size_t(c.secondWhole), c.whileRawSaves);
  endSession();

  // Each file by what it holds, so that a failure reads as names.
  const std::map<QByteArray, std::string> whose = {{bytesOf(first.file), "first raw"},
                                                   {bytesOf(first.jpeg), "first preview"},
                                                   {bytesOf(later.file), "second raw"},
                                                   {bytesOf(later.jpeg), "second preview"}};
  auto label = [&](const QByteArray& bytes) {
    const auto at = whose.find(bytes);
    return at != whose.end() ? at->second : std::to_string(bytes.size()) + " other bytes";
  };
  std::map<std::string, std::string> saved;
  for (const auto& [file, bytes] : contentsOf(save)) saved[file.toStdString()] = label(bytes);
  const std::string raw = first.fileName, raw2 = second(raw);
  std::map<std::string, std::string> expected = {{raw, "first raw"}};
  if (c.firstHasPreview) expected[raw + ".ext.jpg"] = "first preview";
  if (c.secondWhole)
    expected[raw2] = "second raw", expected[raw2 + ".ext.jpg"] = "second preview";
  else
    expected[raw + (c.firstHasPreview ? ".ext_2.jpg" : ".ext.jpg")] = "second preview";
  EXPECT_EQ(saved, expected);
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();

  // Started again: each preview cut on a click is read from the file its raw's entry names.
  if (c.preview != Preview::Clicked) return;
  const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
  ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
  const devsim::DemoShot* const shots[] = {&later, &first};
  for (const devsim::DemoShot* s : shots) {
    if (s == &first && !c.firstHasPreview) continue;
    PtpObjectInfoStruct record = s->record();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(cacheReadExtractedJpeg(record, bytes), 1) << s->captureTime;
    EXPECT_EQ(label(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))),
              s == &first ? "first preview" : "second preview");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewName,
    ::testing::Values(Case{"ClickedFirstWithout", Preview::Clicked, false, true},
                      Case{"ClickedBoth", Preview::Clicked, true, true},
                      Case{"ClickedSecondThumbnailOnly", Preview::Clicked, true, false},
                      Case{"ClickedWhileItsRawSaves", Preview::Clicked, false, true, true},
                      Case{"ClickedBothWhileItsRawSaves", Preview::Clicked, true, true, true},
                      Case{"PushedFirstWithout", Preview::Pushed, false, true},
                      Case{"PushedBoth", Preview::Pushed, true, true},
                      Case{"PushedSecondThumbnailOnly", Preview::Pushed, true, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

}  // namespace preview_name_test
