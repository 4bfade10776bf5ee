// A click on a photo whose download loses the link, through the application against the
// simulator, both generations: the user is told the lost link once ("Connection to
// Korvalume lost."), and nothing of the download's own (no "Action cancelled", nor a failed
// download beside it), whichever ends first: the device dropping the link, a simulator
// stopped, the share reader's own receive time-out, or the request's own time-out. Each
// order is made to happen, not left to the clock.
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app_fixture.h"
#include "model/model_events.h"
#include "platform/notification_center.h"
#include "ptp/base/ptp_codes.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "tools/devsim/demo.h"
#include "tools/devsim/demo_images.h"

namespace lost_link_alert_test {

using namespace apptest;

enum class Ends { TheDeviceDropsTheLink, TheSimulatorStops, TheReadersTimeOutFirst, TheRequestsTimeOutFirst };

class LostLinkAlert : public App {
 protected:
  void TearDown() override {
    linkSetAwaitHook(nullptr);
    App::TearDown();
  }

  // The device announces a shot as a thumbnail only; its card keeps the file.
  void pushThumbnailOnly(const devsim::DemoShot& s) {
    sim->addObject(s.handle, s.file);
    sim->setObjectInfo(s.handle, devsim::objectInfoDataset(s.record()));
    sim->setThumb(s.handle, s.thumbnail);
    ASSERT_TRUE(devsim::Demo::announce(*sim, s, false));
  }

  size_t getObjectsAsked() const {
    size_t n = 0;
    for (const auto& c : sim->ptpCommands()) n += c.code == PTP_OC_GetObject;
    return n;
  }
};

TEST_F(LostLinkAlert, ALinkLostDuringADownloadIsToldOnceAsALostLink) {
  const struct {
    const char* what;
    Ends ends;
  } orders[] = {
      {"the device drops the link", Ends::TheDeviceDropsTheLink},
      {"the simulator is stopped", Ends::TheSimulatorStops},
      {"the reader's own time-out first", Ends::TheReadersTimeOutFirst},
      {"the request's own time-out first", Ends::TheRequestsTimeOutFirst},
  };
  uint32_t index = 0;
  for (const int generation : {1, 2}) {
    for (const auto& o : orders) {
      SCOPED_TRACE("generation " + std::to_string(generation) + ", " + o.what);
      if (index % devsim::kDemoRawEvery == devsim::kDemoRawEvery - 1) ++index;  // a JPEG
      const uint32_t at = index++;
      const devsim::DemoShot shot = devsim::makeDemoShot(61, at, 1766000000 + at);
      ASSERT_FALSE(shot.isRaw());
      ASSERT_NO_FATAL_FAILURE(startDevice(generation));
      DeviceOverride device("127.0.0.1:" + std::to_string(sim->port()) + ":" + std::to_string(generation));
      auto delegate = launch();
      AlertReader alerts;
      pressConnect(*delegate);
      ASSERT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) && !visibleWindow(kConnectWindow); }));
      ASSERT_NO_FATAL_FAILURE(pushThumbnailOnly(shot));
      // The device never answers the download.
      sim->setPtpHandler(PTP_OC_GetObject, [](const devsim::Simulator::PtpCommand&) {
        return devsim::Simulator::PtpReply{.noReply = true};
      });
      bool lost = false;  // the click's run ended in the lost link
      QObject watcher;
      observeConnectionFailure(&watcher, [&](const ConnectionFailureEvent&) { lost = true; });

      std::atomic<bool> talking{false}, ordered{false};
      std::thread chatter;
      // The receive time-out is shortened only once the download's request is out (the
      // session's own requests until then keep theirs).
      switch (o.ends) {
        case Ends::TheDeviceDropsTheLink:
        case Ends::TheSimulatorStops:
          // The reader sees the end of the stream long before the request could time out.
          break;
        case Ends::TheReadersTimeOutFirst:
          // The device falls silent; the request's wait begins only once the reader has
          // timed out on its own.
          linkSetAwaitHook([&] {
            if (linkExpectedKind() != ShareMessageKindPtp) return;
            linkSetAwaitHook(nullptr);
            timing().receiveTimeout = 400ms;
            for (int i = 0; i < 20000 && shareReaderRunning(); ++i) std::this_thread::sleep_for(1ms);
            ordered = !shareReaderRunning();
          });
          break;
        case Ends::TheRequestsTimeOutFirst:
          // The device keeps sending what nobody takes for a reply: the reader never times
          // out, the request's own time-out ends the link.
          talking = true;
          chatter = std::thread([&] {
            while (talking && sim->sendFrame(9, devsim::Bytes{0})) std::this_thread::sleep_for(10ms);
          });
          linkSetAwaitHook([&] {
            if (linkExpectedKind() != ShareMessageKindPtp) return;
            linkSetAwaitHook(nullptr);
            timing().receiveTimeout = 1500ms;
          });
          break;
      }
      const size_t before = alerts.messages().size(), askedBefore = getObjectsAsked();
      ASSERT_TRUE(kvtest::waitUntil([&] { return clickStripRow(shot.fileName); }));
      if (o.ends == Ends::TheDeviceDropsTheLink || o.ends == Ends::TheSimulatorStops) {
        ASSERT_TRUE(kvtest::waitUntil([&] { return getObjectsAsked() > askedBefore; }));
        if (o.ends == Ends::TheDeviceDropsTheLink)
          sim->closeClient();
        else
          sim->stop();
      }
      // The run's end, the session's end and whatever alerts they bring.
      auto downloadAlert = [&] {
        for (size_t i = before; i < alerts.messages().size(); ++i)
          if (alerts.messages()[i].information.contains(QStringLiteral("Failed to download"))) return true;
        return false;
      };
      EXPECT_TRUE(kvtest::waitUntil([&] {
        return (lost || downloadAlert()) && !visibleWindow(kCameraWindow) && visibleWindow(kConnectWindow) &&
               !ShareComms::instance().hasPtpQueue() && settled(*delegate, ConnectionStatusDisconnected) &&
               alerts.messages().size() > before;
      }, 60s));
      talking = false;
      if (chatter.joinable()) chatter.join();
      EXPECT_TRUE(Command::joinRuns(30s));
      QCoreApplication::sendPostedEvents();
      EXPECT_TRUE(kvtest::waitUntil([&] { return settled(*delegate, ConnectionStatusDisconnected); }));
      if (o.ends == Ends::TheReadersTimeOutFirst) {
        EXPECT_TRUE(ordered) << "the reader had not ended when the wait began";
      }
      QStringList told;
      for (size_t i = before; i < alerts.messages().size(); ++i) told << alerts.messages()[i].information;
      EXPECT_TRUE(told == QStringList{QStringLiteral("Connection to Korvalume lost.")})
          << told.join(QStringLiteral(" | ")).toStdString();
      NotificationCenter::defaultCenter().removeObserver(&watcher);
      linkSetAwaitHook(nullptr);
      ShareComms::instance().stop();
      linkDisconnect();
      sim->stop();
      timing().receiveTimeout = 22000ms;
      delegate.reset();
    }
  }
}

}  // namespace lost_link_alert_test
