// Focus frames through the real camera window, against the simulator: each frame's maker
// decides what the overlay shows, so one maker's boxes never stay over another maker's
// picture, and Nikon's focus area is placed from the reply that carried the picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/timing.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/connect_run.h"
#include "share/discovery.h"
#include "share/share_comms.h"
#include "support/qt_test_support.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/liveview_scene.h"
#include "tools/devsim/simulator.h"
#include "viewer/camera/share_camera_window_controller.h"
#include "viewer/liveview/af_overlay_view.h"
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

}  // namespace liveviewmakerstest
