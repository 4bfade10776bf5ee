// The simulator's live view against a real share session on 127.0.0.1: the frames each
// maker's stream becomes in the viewer (camera code, a picture that decodes, Canon's AF
// frames and level as the overlay reads them), and the streaming thread, which lives only
// while live view is on and a session runs.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>

#include "ptp/base/bytes.h"
#include "ptp/base/camera_vendor.h"
#include "ptp/base/timing.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "ptp/vendors/canon/canon_liveview.h"
#include "ptp/vendors/nikon/nikon_state.h"
#include "share/share_comms.h"
#include "support/qt_test_support.h"
#include "tests/share/share_event_log.h"
#include "tools/devsim/liveview.h"
#include "tools/devsim/liveview_scene.h"
#include "tools/devsim/simulator.h"

using namespace std::chrono_literals;

namespace devsimliveviewtest {

// Threads of this process that bear the live view's name.
int liveViewThreads() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == devsim::LiveView::kThreadName) ++n;
  }
  return n;
}

QImage decoded(const QByteArray& jpeg) { return QImage::fromData(jpeg, "JPEG"); }

// The picture a frame carries, as the live view reads it by its camera code.
QByteArray pictureOf(const LiveViewImageEvent& e) {
  if (e.camera != CameraVendorCanon) return e.data;
  EOS_LiveViewInfoStruct h{};
  if (!canonReadLiveViewHeader(reinterpret_cast<const uint8_t*>(e.data.constData()), size_t(e.data.size()), h) ||
      kCanonLiveViewImageOffset + uint64_t(h.imageLength) > uint64_t(e.data.size()))
    return {};
  return e.data.mid(kCanonLiveViewImageOffset, h.imageLength);
}

// The number in the scene's ring of the picture a frame carries (the ring's size when it is
// none of them).
uint32_t ringFrameOf(const devsim::LiveViewScene& scene, const QByteArray& picture) {
  for (uint32_t i = 0; i < devsim::kLiveViewRingFrames; ++i) {
    const devsim::Bytes& jpeg = scene.jpeg(i);
    if (picture == QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()))) return i;
  }
  ADD_FAILURE() << "a picture that is not the scene's";
  return devsim::kLiveViewRingFrames;
}
const devsim::LiveViewScene& canonScene() {
  static const devsim::LiveViewScene scene(devsim::LiveViewVendor::Canon);
  return scene;
}
const devsim::LiveViewScene& nikonScene() {
  static const devsim::LiveViewScene scene(devsim::LiveViewVendor::Nikon);
  return scene;
}

class LiveViewSession {
 public:
  void open(uint16_t port, int generation) {
    ASSERT_GE(linkConnect("127.0.0.1", port), 0);
    shareSetMode(generation == 1 ? ShareModeGeneration1 : ShareModeGeneration2);
    ASSERT_TRUE(ShareComms::instance().start());
  }
  void close() {
    ShareComms::instance().stop();
    linkDisconnect();
  }
};

class DevsimLiveView : public ::testing::TestWithParam<std::tuple<devsim::LiveViewVendor, int>> {
 protected:
  void SetUp() override {
    timing().heartbeatPeriod = 10ms;
    timing().receiveTimeout = 30s;
    sim = std::make_unique<devsim::Simulator>(devsim::Simulator::Options{std::get<1>(GetParam())});
    ASSERT_TRUE(sim->start());
    live = std::make_unique<devsim::LiveView>(
        *sim, devsim::LiveView::Options{.vendor = std::get<0>(GetParam()), .fps = 60});
    live->start();
    session.open(sim->port(), std::get<1>(GetParam()));
  }
  void TearDown() override {
    session.close();
    live.reset();
    if (sim) sim->stop();
    linkResetReceiveTimeout();
    shareSetMode(ShareModeNone);
  }

  std::vector<LiveViewImageEvent> frames() const { return log.of<LiveViewImageEvent>(); }
  bool waitForFrames(size_t n) {
    return kvtest::waitUntil([&] {
      ShareEventLog::settle();
      return frames().size() >= n;
    });
  }

  ScopedTiming restore;
  std::unique_ptr<devsim::Simulator> sim;
  std::unique_ptr<devsim::LiveView> live;
  LiveViewSession session;
  ShareEventLog log;
};

uint8_t cameraCodeOf(devsim::LiveViewVendor vendor) {
  switch (vendor) {
    case devsim::LiveViewVendor::Canon: return CameraVendorCanon;
    case devsim::LiveViewVendor::Nikon: return CameraVendorNikon;
    case devsim::LiveViewVendor::Fujifilm: return CameraVendorFujifilm;
  }
  return 0;
}

TEST_P(DevsimLiveView, FramesArriveWithTheMakersCameraCodeAndTheirPicturesDecode) {
  ASSERT_TRUE(waitForFrames(8));
  const auto got = frames();
  QSet<QByteArray> pictures;
  for (const LiveViewImageEvent& e : got) {
    EXPECT_EQ(e.camera, cameraCodeOf(std::get<0>(GetParam())));
    const QImage image = decoded(pictureOf(e));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(devsim::kLiveViewWidth, devsim::kLiveViewHeight));
    pictures.insert(pictureOf(e));
  }
  // Something moves.
  EXPECT_GT(pictures.size(), 1);
}

// What the Canon overlay and level read from the frames: three AF frames whose states
// go white, green and red in turn, the first of them on the moving sun, and a level angle
// that swings about level.
class DevsimCanonLiveView : public DevsimLiveView {};

TEST_P(DevsimCanonLiveView, FramesCarryMovingAfFramesInEveryStateAndASwingingLevel) {
  std::set<uint32_t> states;
  std::set<float> angles;
  std::set<uint32_t> firstX;
  size_t seen = 0;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    ShareEventLog::settle();
    const auto got = frames();
    for (; seen < got.size(); ++seen) {
      const QByteArray& data = got[seen].data;
      EOS_LiveViewInfoStruct h{};
      EXPECT_TRUE(canonReadLiveViewHeader(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), h));
      EXPECT_EQ(h.frameKind, CanonFrameKindJpeg);
      EXPECT_EQ(h.afFrameCount, devsim::kCanonLiveViewAfFrames);
      EXPECT_NE(h.afWidth[0], 0u);  // else the overlay draws nothing
      for (uint32_t i = 0; i < std::min<uint32_t>(h.afFrameCount, kCanonMaxAfFrames); ++i) states.insert(h.afState[i]);
      angles.insert(h.levelAngle);
      firstX.insert(h.afX[0]);
      EXPECT_TRUE(h.levelAngle <= devsim::kLiveViewLevelSwing || h.levelAngle >= 360 - devsim::kLiveViewLevelSwing)
          << h.levelAngle;
      // The first AF frame's centre is the sun's in the picture it came with (the sun may
      // stand behind a mountain: its place, not its colour, is what the frame reports).
      const devsim::LiveViewSubject sun = devsim::liveViewSubjectAt(ringFrameOf(canonScene(), pictureOf(got[seen])));
      EXPECT_NEAR((h.afX[0] + h.afWidth[0] / 2.0) / h.visibleWidth, sun.centreX, 0.002);
      EXPECT_NEAR((h.afY[0] + h.afHeight[0] / 2.0) / h.visibleHeight, sun.centreY, 0.002);
    }
    return states.size() >= 3 && angles.size() >= 3 && firstX.size() >= 3;
  }));
  EXPECT_EQ(states, (std::set<uint32_t>{devsim::kCanonAfSearching, devsim::kCanonAfInFocus, devsim::kCanonAfFailed}));
}

// The streaming thread goes with live view and with the session, and comes back with
// either.
TEST_P(DevsimLiveView, TheStreamingThreadLivesOnlyWhileLiveViewIsOnAndASessionRuns) {
  ASSERT_TRUE(waitForFrames(1));
  EXPECT_EQ(liveViewThreads(), 1);
  live->stop();
  EXPECT_EQ(liveViewThreads(), 0);
  const uint32_t sent = live->framesSent();
  live->start();
  ASSERT_TRUE(kvtest::waitUntil([&] { return live->framesSent() > sent; }));
  EXPECT_EQ(liveViewThreads(), 1);

  session.close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return liveViewThreads() == 0; }));
  log.clear();
  session.open(sim->port(), std::get<1>(GetParam()));
  ASSERT_TRUE(waitForFrames(2));
  EXPECT_EQ(liveViewThreads(), 1);
}

// ---- Nikon's focus area

// The fields of the Nikon live-view record that the focus overlay reads.
struct NikonAfFields {
  uint16_t imageWidth = 0, imageHeight = 0, afWidth = 0, afHeight = 0, afCentreX = 0, afCentreY = 0;
  uint8_t focusState = 0;
};
NikonAfFields nikonAfFields(const QByteArray& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(record.constData());
  return {bytesGetU16(p + 16), bytesGetU16(p + 18), bytesGetU16(p + 24), bytesGetU16(p + 26),
          bytesGetU16(p + 28), bytesGetU16(p + 30), p[48]};
}

// The simulator's Nikon stream: every frame brings the record of its focus area, on the
// sun of its own picture, through each focus state in turn.
class DevsimNikonLiveView : public DevsimLiveView {};

TEST_P(DevsimNikonLiveView, EveryFrameBringsItsFocusAreaOnTheSubject) {
  std::set<uint8_t> states;
  size_t seen = 0;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    ShareEventLog::settle();
    const auto got = frames();
    for (; seen < got.size(); ++seen) {
      const LiveViewImageEvent& e = got[seen];
      EXPECT_EQ(e.camera, CameraVendorNikon);
      EXPECT_EQ(size_t(e.afRecord.size()), kNikonFrameHeadBytes);
      if (size_t(e.afRecord.size()) != kNikonFrameHeadBytes) continue;
      const NikonAfFields f = nikonAfFields(e.afRecord);
      EXPECT_EQ(f.imageWidth, 6048);
      EXPECT_EQ(f.imageHeight, 4024);
      if (f.imageWidth == 0 || f.imageHeight == 0) continue;
      states.insert(f.focusState);
      const devsim::LiveViewSubject sun = devsim::liveViewSubjectAt(ringFrameOf(nikonScene(), e.data));
      EXPECT_NEAR(double(f.afCentreX) / f.imageWidth, sun.centreX, 0.001);
      EXPECT_NEAR(double(f.afCentreY) / f.imageHeight, sun.centreY, 0.001);
      EXPECT_NEAR(double(f.afWidth) / f.imageWidth, sun.width, 0.001);
    }
    return states.size() >= 3;
  }));
  EXPECT_EQ(states, (std::set<uint8_t>{0, 1, 2}));
}

std::string paramName(const ::testing::TestParamInfo<std::tuple<devsim::LiveViewVendor, int>>& info) {
  return std::string(devsim::liveViewVendorName(std::get<0>(info.param))) + "Generation" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, DevsimCanonLiveView,
                         ::testing::Combine(::testing::Values(devsim::LiveViewVendor::Canon), ::testing::Values(1, 2)),
                         paramName);
INSTANTIATE_TEST_SUITE_P(MakersAndGenerations, DevsimLiveView,
                         ::testing::Combine(::testing::Values(devsim::LiveViewVendor::Canon,
                                                              devsim::LiveViewVendor::Nikon,
                                                              devsim::LiveViewVendor::Fujifilm),
                                            ::testing::Values(1, 2)),
                         paramName);

INSTANTIATE_TEST_SUITE_P(BothGenerations, DevsimNikonLiveView,
                         ::testing::Combine(::testing::Values(devsim::LiveViewVendor::Nikon), ::testing::Values(1, 2)),
                         paramName);

// Replies of each layout pushed by the device: the picture always comes; the focus area
// comes with it only when the reply says where its fields lie and its picture is there.
TEST(DevsimNikonReplies, TheFocusAreaComesOnlyFromAReplyThatGivesItsLayout) {
  ScopedTiming restore;
  timing().heartbeatPeriod = 10ms;
  devsim::Simulator sim(devsim::Simulator::Options{2});
  ASSERT_TRUE(sim.start());
  LiveViewSession session;
  session.open(sim.port(), 2);
  ShareEventLog log;

  const devsim::LiveViewScene scene(devsim::LiveViewVendor::Nikon);
  const devsim::Bytes jpeg = scene.jpeg(5);
  const devsim::LiveViewSubject sun = devsim::liveViewSubjectAt(5);
  const uint32_t frame = 9;  // focus state 1
  auto withWord = [](devsim::Bytes r, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = uint8_t(v >> (24 - 8 * i));
    return r;
  };
  devsim::Bytes fixedHeader(128, 0);
  fixedHeader[5] = 0x40;
  fixedHeader.insert(fixedHeader.end(), jpeg.begin(), jpeg.end());
  const devsim::Bytes selfSized = devsim::nikonLiveViewReply(jpeg, sun, frame);
  const devsim::Bytes v2 = devsim::nikonLiveViewReplyEx(jpeg, sun, frame, 2);
  struct Case {
    const char* what;
    uint16_t code;
    devsim::Bytes reply;
    bool record;
  } cases[] = {
      {"0x9428 version 1", devsim::kPtpNikonGetLiveViewImageEx, devsim::nikonLiveViewReplyEx(jpeg, sun, frame, 1), true},
      {"0x9428 version 2", devsim::kPtpNikonGetLiveViewImageEx, v2, true},
      {"0x9428 version 3", devsim::kPtpNikonGetLiveViewImageEx, devsim::nikonLiveViewReplyEx(jpeg, sun, frame, 3), false},
      {"0x9428 head size short of the picture", devsim::kPtpNikonGetLiveViewImageEx,
       withWord(v2, 8, devsim::kNikonLiveViewExHeaderBytes - 24), false},
      {"0x9203 with its own lengths", devsim::kPtpNikonGetLiveViewImage, selfSized, true},
      {"0x9203 picture claimed longer than sent", devsim::kPtpNikonGetLiveViewImage,
       withWord(selfSized, 4, uint32_t(jpeg.size()) + 1), false},
      {"0x9203 fixed header of the model", devsim::kPtpNikonGetLiveViewImage, fixedHeader, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    ASSERT_TRUE(sim.pushPtp(2, c.code, c.reply));
    ASSERT_TRUE(kvtest::waitUntil([&] {
      ShareEventLog::settle();
      return !log.of<LiveViewImageEvent>().empty();
    }));
    const LiveViewImageEvent e = log.of<LiveViewImageEvent>().front();
    EXPECT_EQ(e.camera, CameraVendorNikon);
    EXPECT_EQ(decoded(e.data).size(), QSize(devsim::kLiveViewWidth, devsim::kLiveViewHeight));
    if (!c.record) {
      EXPECT_TRUE(e.afRecord.isEmpty());
      continue;
    }
    ASSERT_EQ(size_t(e.afRecord.size()), kNikonFrameHeadBytes);
    const NikonAfFields f = nikonAfFields(e.afRecord);
    EXPECT_EQ(f.imageWidth, 6048);
    EXPECT_EQ(f.imageHeight, 4024);
    EXPECT_EQ(f.afCentreX, uint16_t(std::lround(sun.centreX * 6048)));
    EXPECT_EQ(f.afCentreY, uint16_t(std::lround(sun.centreY * 4024)));
    EXPECT_EQ(f.afWidth, uint16_t(std::lround(sun.width * 6048)));
    EXPECT_EQ(f.focusState, 1);
  }
  session.close();
  linkResetReceiveTimeout();
  shareSetMode(ShareModeNone);
}

}  // namespace devsimliveviewtest
