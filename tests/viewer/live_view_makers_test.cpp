// Focus frames through the real camera window, against the simulator: each frame's maker
// decides what the overlay shows, so one maker's boxes never stay over another maker's
// picture, and Nikon's focus area is placed from the reply that carried the picture. Turned
// with "r", every maker's boxes stay on the points of the scene they mark, and so do Canon's
// from a body on its side whether the picture turns with the body or not; nothing of a still
// under the live view shows beside its turned picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTransform>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/object_info.h"
#include "ptp/base/timing.h"
#include "ptp/camera/cam_interface.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "ptp/props/prop_table.h"
#include "share/connect_run.h"
#include "share/discovery.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "support/qt_test_support.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/liveview_scene.h"
#include "tools/devsim/simulator.h"
#include "viewer/camera/share_camera_window_controller.h"
#include "viewer/liveview/af_overlay_view.h"
#include "viewer/liveview/live_view_frames.h"
#include "viewer/liveview/live_view_image_view.h"
#include "viewer/session/session_list.h"
#include "viewer/still/still_image_view_controller.h"
#include "window_session_fixture.h"

using namespace std::chrono_literals;

namespace liveviewmakerstest {

// Mean difference per channel of two pictures of one size (255 when the sizes differ).
double meanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * x.width() * x.height());
}

// A Nikon body whose replies begin with its fixed 128-byte camera header: where that ends
// only the camera's model says, and the device does not tell.
devsim::Bytes fixedHeaderNikonReply(const devsim::Bytes& jpeg) {
  devsim::Bytes r(128, 0);
  r[4] = 0x02;  // camera fields, big-endian, that are no lengths
  r[5] = 0x80;
  r.insert(r.end(), jpeg.begin(), jpeg.end());
  return r;
}

class LiveViewMakers : public WindowSessionTest {
 protected:
  void SetUp() override {
    prepareHome("SavedMakers");
    if (HasFatalFailure()) return;
    UserDefaults::standardUserDefaults().removeObject(kDefaultsLastSessionTime);
    connect(2);
  }

  LiveViewImageView* view() { return window->stillImageViewController()->liveViewImageView(); }

  // Sends a frame and waits until its picture is the one shown: by then the frame's own
  // focus data (or its lack) has been applied, and nothing sent before it comes later.
  void show(const devsim::Bytes& message, const devsim::Bytes& jpeg) {
    const QImage expected = QImage::fromData(jpeg.data(), int(jpeg.size()), "JPEG");
    ASSERT_FALSE(expected.isNull());
    ASSERT_TRUE(sim->send(message));
    ASSERT_TRUE(kvtest::waitUntil([&] { return view() && meanDifference(view()->image(), expected) < 1; }));
  }
  void showCanon(uint32_t frame) { show(canon.message(frame, sim->takePushTransactionId()), canon.jpeg(frame)); }
  void showNikon(uint32_t frame) { show(nikon.message(frame, sim->takePushTransactionId()), nikon.jpeg(frame)); }
  void showFuji(uint32_t frame) { show(fuji.message(frame, sim->takePushTransactionId()), fuji.jpeg(frame)); }

  size_t boxes() {
    const auto& overlay = view()->afOverlayView()->shownOverlay();
    return overlay ? overlay->boxes.size() : 0;
  }

  // The centres of the focus frames shown, as fractions of the picture shown (top-down).
  std::vector<QPointF> boxCentres() {
    std::vector<QPointF> out;
    const auto& overlay = view()->afOverlayView()->shownOverlay();
    if (!overlay) return out;
    const QRectF picture = view()->pictureRect();
    for (const AfBox& box : overlay->boxes) {
      QRectF drawn;
      for (const QLineF& s : box.segments) drawn |= QRectF(s.p1(), s.p2()).normalized();
      const QPointF c(drawn.center().x(), view()->afOverlayView()->height() - drawn.center().y());
      out.push_back({(c.x() - picture.x()) / picture.width(), (c.y() - picture.y()) / picture.height()});
    }
    return out;
  }

  const devsim::LiveViewScene canon{devsim::LiveViewVendor::Canon};
  const devsim::LiveViewScene nikon{devsim::LiveViewVendor::Nikon};
  const devsim::LiveViewScene fuji{devsim::LiveViewVendor::Fujifilm};
};

TEST_F(LiveViewMakers, EachFramesMakerDecidesTheFocusFrames) {
  showCanon(0);
  ASSERT_EQ(boxes(), devsim::kCanonLiveViewAfFrames);

  // Nikon frames after Canon's: Nikon's one focus area, not Canon's three boxes.
  for (uint32_t frame : {8u, 16u}) showNikon(frame);
  ASSERT_EQ(boxes(), 1u);
  // It lies on the subject the camera reported, where the picture shows it.
  const devsim::LiveViewSubject sun = devsim::liveViewSubjectAt(16);
  const QRectF picture = view()->pictureRect();
  const AfBox& box = view()->afOverlayView()->shownOverlay()->boxes[0];
  QRectF drawn;
  for (const QLineF& s : box.segments) drawn |= QRectF(s.p1(), s.p2()).normalized();
  const QPointF centre(drawn.center().x(), view()->height() - drawn.center().y());  // top-down
  EXPECT_NEAR(centre.x(), picture.x() + sun.centreX * picture.width(), 3);
  EXPECT_NEAR(centre.y(), picture.y() + sun.centreY * picture.height(), 3);
  EXPECT_NEAR(drawn.width(), sun.width * picture.width(), 3);

  // A Nikon reply whose layout is not known carries no focus data: the box goes.
  const devsim::Bytes jpeg = nikon.jpeg(24);
  show(devsim::makeFrame(10, devsim::makeContainer(2, devsim::kPtpNikonGetLiveViewImage, sim->takePushTransactionId(),
                                                   fixedHeaderNikonReply(jpeg))),
       jpeg);
  EXPECT_EQ(boxes(), 0u);

  // Canon's boxes come back with Canon's frames, and go with Fujifilm's, whose focus frame
  // a share session cannot know.
  showCanon(4);
  ASSERT_EQ(boxes(), devsim::kCanonLiveViewAfFrames);
  showFuji(12);
  EXPECT_EQ(boxes(), 0u);
  showCanon(20);
  ASSERT_EQ(boxes(), devsim::kCanonLiveViewAfFrames);
  showNikon(28);
  EXPECT_EQ(boxes(), 1u);
}

// ---- turned with "r"

// The point of the picture as the camera sent it that a point of the picture shown turned
// by EXIF orientation `o` shows (fractions of the picture, top-down).
QPointF unturned(uint8_t o, QPointF p) {
  switch (o) {
    case 6: return {p.y(), 1 - p.x()};  // shown a quarter turn clockwise
    case 3: return {1 - p.x(), 1 - p.y()};
    case 8: return {1 - p.y(), p.x()};  // a quarter turn anticlockwise
    default: return p;
  }
}

// The picture as the camera sent it, turned for display by EXIF orientation `o`.
QImage turnedPicture(const devsim::Bytes& jpeg, uint8_t o) {
  const QImage picture = QImage::fromData(jpeg.data(), int(jpeg.size()), "JPEG");
  const int degrees = o == 6 ? 90 : o == 3 ? 180 : o == 8 ? 270 : 0;
  return degrees ? picture.transformed(QTransform().rotate(degrees)) : picture;
}

// The demo's sun, not its sky, mountains or meadow.
bool isSun(QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 150; }

QByteArray bytesOf(const devsim::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// Renders a widget and its children at a device pixel ratio, as a screen of that ratio shows it.
QImage renderAt(QWidget* w, qreal ratio) {
  QImage out(w->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(ratio);
  out.fill(Qt::black);
  w->render(&out);
  return out;
}

void savePngs(QWidget* w, const QString& name) {
  const char* dir = std::getenv("KV_TEST_PNG_DIR");
  if (!dir) return;
  for (int ratio : {1, 2})
    renderAt(w, ratio).save(QStringLiteral("%1/%2_%3x.png").arg(QString::fromLocal8Bit(dir), name).arg(ratio));
}

enum class TurnMaker { Canon, Nikon, SonyTracked, SonyPoint, Fujifilm };

class LiveViewTurn : public LiveViewMakers, public ::testing::WithParamInterface<TurnMaker> {
 protected:
  void SetUp() override {
    LiveViewMakers::SetUp();
    propClearTable();
  }
  void TearDown() override {
    propClearTable();
    LiveViewMakers::TearDown();
  }
  static void setProp(uint32_t code, uint32_t value) {
    PropertyStruct* p = propFind(code, false);
    if (!p) p = propAdd(code, false, false);
    ASSERT_NE(p, nullptr);
    p->value = value;
  }

  // A frame the library hands the window itself: no share relay carries Sony's live view.
  void post(const devsim::Bytes& frame, uint8_t camera) {
    const LiveViewImageEvent e{bytesOf(frame), camera, {}, currentShareSession()};
    std::thread([&] { postLiveViewImage(e); }).join();
  }

  // Waits until the picture shown is `jpeg` turned by `o`: its focus frames are placed by then.
  void waitShown(const devsim::Bytes& jpeg, uint8_t o) {
    const QImage expected = turnedPicture(jpeg, o);
    ASSERT_FALSE(expected.isNull());
    ASSERT_TRUE(kvtest::waitUntil([&] { return view() && meanDifference(view()->image(), expected) < 1; }));
  }

};

// Each maker's focus frames, with no forced orientation and then with each "r" (6, 3, 8, 1),
// mark the same points of the scene: turned back, each centre lies where the camera put it
// on the picture it sent, and the first one, which follows the sun, has the sun under it.
TEST_P(LiveViewTurn, FocusFramesStayOnTheirPointsOfTheScene) {
  constexpr uint32_t kFrame = 4;  // the sun up and to the right: no turn leaves it in place
  const devsim::LiveViewSubject sun = devsim::liveViewSubjectAt(kFrame);
  const QPointF sunCentre(sun.centreX, sun.centreY);
  devsim::Bytes jpeg;
  std::function<void()> send;
  std::vector<QPointF> truth;  // where the camera reported its frames, fractions of its picture
  const char* name = "";
  switch (GetParam()) {
    case TurnMaker::Canon: {
      name = "canon";
      jpeg = canon.jpeg(kFrame);
      send = [&] { ASSERT_TRUE(sim->send(canon.message(kFrame, sim->takePushTransactionId()))); };
      for (const devsim::CanonAfFrame& f : devsim::canonLiveViewInfoAt(kFrame).af)
        truth.push_back({(f.x + f.width / 2.0) / devsim::kCanonLiveViewFullWidth,
                         (f.y + f.height / 2.0) / devsim::kCanonLiveViewFullHeight});
      break;
    }
    case TurnMaker::Nikon:
      name = "nikon";
      jpeg = nikon.jpeg(kFrame);
      send = [&] { ASSERT_TRUE(sim->send(nikon.message(kFrame, sim->takePushTransactionId()))); };
      truth = {sunCentre};
      break;
    case TurnMaker::SonyTracked: {
      // The body streams its focus frame (0xD2DC is there), in 2580 x 1900 coordinates.
      name = "sony";
      setProp(0xD213, 2);      // "Has Focus Flag": in focus
      setProp(0xD22C, 0x102);  // "Focus Area": "Flexible Spot M"
      setProp(0xD2DC, 0);
      jpeg = devsim::liveViewPicture("sony", kFrame, devsim::kSonyTrackedPictureWidth,
                                     devsim::kSonyTrackedPictureHeight);
      // The sun is as many pixels across in every picture.
      const double perPixel = double(devsim::kSonyTrackedFrameWidth) / devsim::kSonyTrackedPictureWidth;
      const devsim::SonyLiveViewFocus focus{
          uint16_t(std::lround(sun.centreX * devsim::kSonyTrackedFrameWidth)),
          uint16_t(std::lround(sun.centreY * devsim::kSonyTrackedFrameHeight)),
          uint16_t(std::lround(sun.width * devsim::kLiveViewWidth * perPixel)),
          uint16_t(std::lround(sun.height * devsim::kLiveViewHeight * perPixel))};
      const devsim::Bytes frame = devsim::sonyLiveViewFrame(jpeg, camModelIndex(), focus);
      send = [this, frame] { post(frame, kLiveViewCameraSony); };
      truth = {sunCentre};
      break;
    }
    case TurnMaker::SonyPoint: {
      // A body that gives its focus point in the property table ("Live View Location").
      name = "sony_point";
      setProp(0xD213, 1);
      setProp(0xD22C, 0x102);
      setProp(0xD232, uint32_t(std::lround(sun.centreX * devsim::kSonyPictureWidth)) << 16 |
                          uint32_t(std::lround(sun.centreY * devsim::kSonyPictureHeight)));
      jpeg = devsim::liveViewPicture("sony", kFrame, devsim::kSonyPictureWidth, devsim::kSonyPictureHeight);
      const devsim::Bytes frame = devsim::sonyLiveViewFrame(jpeg, camModelIndex(), {});
      send = [this, frame] { post(frame, kLiveViewCameraSony); };
      truth = {sunCentre};
      break;
    }
    case TurnMaker::Fujifilm:
      // The camera's AF frame in the property table, in thousandths of its picture (both
      // sides in picture widths).
      name = "fuji";
      setProp(0xD209, 2);
      setProp(0xEEE0, uint32_t(std::lround(sun.centreX * 1000)));
      setProp(0xEEE1, uint32_t(std::lround(sun.centreY * 1000)));
      setProp(0xEEE2, uint32_t(std::lround(sun.width * 1000)));
      setProp(0xEEE3, uint32_t(std::lround(sun.height * devsim::kLiveViewHeight / devsim::kLiveViewWidth * 1000)));
      jpeg = fuji.jpeg(kFrame);
      send = [&] { ASSERT_TRUE(sim->send(fuji.message(kFrame, sim->takePushTransactionId()))); };
      truth = {sunCentre};
      break;
  }
  if (HasFatalFailure()) return;

  for (uint8_t forced : {255, 6, 3, 8, 1}) {
    SCOPED_TRACE(::testing::Message() << "forced orientation " << int(forced));
    if (forced != 255) {
      QTest::keyClick(view()->window(), Qt::Key_R);  // typed into the window, as the user does
      ASSERT_EQ(view()->forcedOrientation(), forced);
    }
    const uint8_t o = forced == 255 ? 1 : forced;
    send();
    waitShown(jpeg, o);
    if (HasFatalFailure()) return;
    const std::vector<QPointF> centres = boxCentres();
    ASSERT_EQ(centres.size(), truth.size());
    for (size_t i = 0; i < truth.size(); ++i) {
      const QPointF p = unturned(o, centres[i]);
      EXPECT_NEAR(p.x(), truth[i].x(), 0.01) << "frame " << i;
      EXPECT_NEAR(p.y(), truth[i].y(), 0.01) << "frame " << i;
    }
    const QImage& shown = view()->image();
    EXPECT_TRUE(isSun(shown.pixelColor(int(centres[0].x() * shown.width()), int(centres[0].y() * shown.height()))))
        << "no sun under the first frame";
    if (forced == 6 || forced == 3)
      savePngs(view()->parentWidget(), QStringLiteral("live_%1_turned%2").arg(name).arg(forced == 6 ? 1 : 2));
  }
}

std::string turnMakerName(const ::testing::TestParamInfo<TurnMaker>& info) {
  static const char* const names[] = {"Canon", "Nikon", "SonyTracked", "SonyPoint", "Fujifilm"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachMaker, LiveViewTurn,
                         ::testing::Values(TurnMaker::Canon, TurnMaker::Nikon, TurnMaker::SonyTracked,
                                           TurnMaker::SonyPoint, TurnMaker::Fujifilm),
                         turnMakerName);

// ---- a Canon body on its side

// Canon's rotation codes and the EXIF orientation each says the body is held in.
struct CanonSide {
  uint32_t code;
  uint8_t orientation;
};
constexpr CanonSide kCanonSides[] = {{0, 1}, {1, 6}, {2, 8}, {4, 3}};

class LiveViewCanonSide : public LiveViewMakers {
 protected:
  void TearDown() override {
    UserDefaults::standardUserDefaults().removeObject(kDefaultsRotateLiveView);
    LiveViewMakers::TearDown();
  }

  // Sends the simulator's Canon frame `frame` from a body whose rotation code is `rotation`,
  // and waits until the view has shown it: a picture alike to the last one says nothing.
  void sendShown(uint32_t frame, uint32_t rotation) {
    devsim::CanonLiveViewInfo info = devsim::canonLiveViewInfoAt(frame);
    info.rotation = rotation;
    const uint64_t before = shown;
    ASSERT_TRUE(sim->send(devsim::makeFrame(
        10, devsim::makeContainer(2, devsim::kPtpCanonGetViewFinderData, sim->takePushTransactionId(),
                                  devsim::canonViewFinderReply(canon.jpeg(frame), info)))));
    ASSERT_TRUE(kvtest::waitUntil([&] { return shown > before; }));
  }

  uint64_t shown = 0;  // frames the view reported shown since it was watched
};

// Canon's focus frames lie on the picture as it is shown: with "RotateLiveView" on (the
// picture turned by the body), off (the picture as the camera sent it, the body on its side
// or not) and with each turn the user forces, each box's centre, turned back, lies on the
// point of the picture where the upright body's does, and the first one on the sun.
TEST_F(LiveViewCanonSide, FocusFramesLieOnThePictureAsItIsShown) {
  constexpr uint32_t kFrame = 4;  // the sun up and to the right: no turn leaves it in place
  showCanon(kFrame);              // the view is made by the first frame
  if (HasFatalFailure()) return;
  const QPointer<LiveViewImageView> live = view();
  QObject::connect(live, &LiveViewImageView::frameFinished, live, [this](bool ok, const QImage&) { shown += ok; });
  const devsim::Bytes& jpeg = canon.jpeg(kFrame);

  std::vector<QPointF> upright;  // the first case's: the body upright, the setting off, no turn
  for (uint8_t forced : {255, 6, 3, 8, 1}) {
    if (forced != 255) {
      QTest::keyClick(view()->window(), Qt::Key_R);
      ASSERT_EQ(view()->forcedOrientation(), forced);
    }
    for (bool rotateSetting : {false, true}) {
      UserDefaults::standardUserDefaults().setBool(rotateSetting, kDefaultsRotateLiveView);
      for (const CanonSide& side : kCanonSides) {
        SCOPED_TRACE(::testing::Message() << "forced " << int(forced) << ", RotateLiveView " << rotateSetting
                                          << ", rotation code " << side.code);
        sendShown(kFrame, side.code);
        if (HasFatalFailure()) return;
        ASSERT_EQ(view(), live.data());
        const uint8_t o = forced != 255 ? forced : rotateSetting ? side.orientation : 1;
        ASSERT_LT(meanDifference(view()->image(), turnedPicture(jpeg, o)), 1) << "not shown turned by " << int(o);
        const std::vector<QPointF> centres = boxCentres();
        ASSERT_EQ(centres.size(), devsim::kCanonLiveViewAfFrames);
        std::vector<QPointF> onPicture;
        for (const QPointF& c : centres) onPicture.push_back(unturned(o, c));
        if (upright.empty()) {
          // Where the camera reported them.
          upright = onPicture;
          const auto& af = devsim::canonLiveViewInfoAt(kFrame).af;
          for (size_t i = 0; i < af.size(); ++i) {
            EXPECT_NEAR(upright[i].x(), (af[i].x + af[i].width / 2.0) / devsim::kCanonLiveViewFullWidth, 0.01);
            EXPECT_NEAR(upright[i].y(), (af[i].y + af[i].height / 2.0) / devsim::kCanonLiveViewFullHeight, 0.01);
          }
        }
        for (size_t i = 0; i < upright.size(); ++i) {
          EXPECT_NEAR(onPicture[i].x(), upright[i].x(), 0.01) << "frame " << i;
          EXPECT_NEAR(onPicture[i].y(), upright[i].y(), 0.01) << "frame " << i;
        }
        const QImage& picture = view()->image();
        EXPECT_TRUE(isSun(picture.pixelColor(int(centres[0].x() * picture.width()),
                                             int(centres[0].y() * picture.height()))))
            << "no sun under the first frame";
        if (forced == 255 && side.code != 0)
          savePngs(view()->parentWidget(), QStringLiteral("live_canon_rotation%1_setting_%2")
                                               .arg(side.code)
                                               .arg(rotateSetting ? "on" : "off"));
      }
    }
  }
}

// A still arrives during live view: the pane shows it and the live view goes; the next
// frame brings the live view back over it. Turned, the live picture stands narrower than
// the still under it, and none of the still shows beside it.
TEST_F(LiveViewMakers, NothingOfTheLastStillShowsBesideATurnedLivePicture) {
  showNikon(4);
  // A magenta still, 3:2 as the camera's, relayed and pushed as a shot is.
  QImage still(96, 64, QImage::Format_RGB32);
  still.fill(QColor(230, 0, 230));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(still.save(&buffer, "JPEG"));
  PtpObjectInfoStruct r{};
  r.objectId = 930001;
  r.objectFormat = 0x3801;
  r.objectCompressedSize = uint32_t(jpeg.size());
  objectInfoSetFileName(r, "TURNED.JPG");
  devsim::Bytes record(kObjectInfoBytes);
  std::memcpy(record.data(), &r, kObjectInfoBytes);
  ASSERT_TRUE(sim->sendFrame(15, devsim::makeRelayBody(176, record)));
  ASSERT_TRUE(sim->pushPtp(2, 0x1009, devsim::Bytes(jpeg.begin(), jpeg.end())));
  StillImageViewController* pane = window->stillImageViewController();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    const auto shown = pane->currentObjectInfo();
    return shown && shown->fileName() == QStringLiteral("TURNED.JPG") && !pane->shownImage().isNull() && !view();
  }));

  showNikon(8);
  QTest::keyClick(view()->window(), Qt::Key_R);
  ASSERT_EQ(view()->forcedOrientation(), 6);
  ASSERT_TRUE(sim->send(nikon.message(12, sim->takePushTransactionId())));
  const QImage turned = turnedPicture(nikon.jpeg(12), 6);
  ASSERT_TRUE(kvtest::waitUntil([&] { return view() && meanDifference(view()->image(), turned) < 1; }));

  // The pane's image area as the screen shows it: the live picture stands in the middle,
  // the pane around it.
  QWidget* area = view()->parentWidget();
  const QImage shot = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect picture = view()->pictureRect().translated(view()->pos()).toAlignedRect();
  ASSERT_GT(picture.left(), 20);
  ASSERT_LT(picture.right(), area->width() - 20);
  int stillPixels = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (!picture.adjusted(-1, -1, 1, 1).contains(x, y) && c.red() > 150 && c.blue() > 150 && c.green() < 80)
        ++stillPixels;
    }
  EXPECT_EQ(stillPixels, 0);
  savePngs(area, QStringLiteral("live_nikon_after_still_turned1"));
}

}  // namespace liveviewmakerstest
