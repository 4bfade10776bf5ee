// A click whose link is lost while the device is asked (the earlier entry's check, or the
// photo's download) answers the lost link (0xFF0E), never a cancel nobody made, whichever
// ends first: the share reader (the device drops the link, or the reader's own receive
// time-out) or the request's own time-out. Through Utilities::downloadImage against the
// simulator, both generations; each order is made to happen, not left to the clock.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "model/utilities.h"
#include "platform/paths.h"
#include "ptp/base/byte_reader.h"
#include "ptp/base/ptp_codes.h"
#include "ptp/base/response_codes.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "ptp/protocol/ptp_transport.h"
#include "tools/devsim/demo_images.h"
#include "tools/devsim/simulator.h"

namespace lost_link_check_test {

using namespace std::chrono_literals;

enum class Ends { TheDeviceDropsTheLink, TheReadersTimeOutFirst, TheRequestsTimeOutFirst };

class LostLinkCheck : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    Paths::setDocumentsDirectory(root.path());
    QDir().mkpath(root.path() + "/cache");
    QDir().mkpath(root.path() + "/save");
    ASSERT_EQ(cacheLoad((root.path() + "/cache").toUtf8().constData(), (root.path() + "/save").toUtf8().constData()),
              1);
  }
  void TearDown() override {
    disconnect();
    cacheLoad(nullptr, nullptr);
    Paths::setDocumentsDirectory(QString());
  }

  void connect() {
    sim = std::make_unique<devsim::Simulator>(devsim::Simulator::Options{GetParam()});
    ASSERT_TRUE(sim->start());
    ASSERT_GE(linkConnect("127.0.0.1", sim->port()), 0);
    ASSERT_TRUE(sim->waitForClient(30s));
    shareSetMode(GetParam() == 1 ? ShareModeGeneration1 : ShareModeGeneration2);
    ASSERT_EQ(shareStartReader(), PTP_RC_OK);
    // The operation of each command container sent, so that the await hook knows the request.
    ptpSetTransport(
        [this](const uint8_t* c, size_t n) {
          ByteReader r(c, n);
          if (r.u16(4).value_or(0) == 1) lastSent = r.u16(6).value_or(0);
          return shareSendPtp(c, n);
        },
        [](ByteBuffer& c, void*, uint32_t*) { return shareReceivePtp(c); });
  }
  void disconnect() {
    linkSetAwaitHook(nullptr);
    shareStopReader();
    ptpSetTransport(nullptr, nullptr);
    linkDisconnect();
    if (sim) sim->stop();
    sim.reset();
    shareSetMode(ShareModeNone);
  }

  // Waits, bounded, for the share reader to have ended.
  static bool readerEnded() {
    for (int i = 0; i < 20000 && shareReaderRunning(); ++i) std::this_thread::sleep_for(1ms);
    return !shareReaderRunning();
  }

  ScopedTiming restore;
  QTemporaryDir root;
  std::unique_ptr<devsim::Simulator> sim;
  std::atomic<uint16_t> lastSent{0};
};

// The device stops answering one question (the check's record question about the earlier
// entry's handle, or the photo's download) and the link ends in each order. Nothing is
// saved, and the answer is the lost link.
TEST_P(LostLinkCheck, ALinkLostWhileTheDeviceIsAskedIsALostLinkWhicheverEndsFirst) {
  const struct {
    const char* what;
    uint16_t unanswered;
    bool ofEndedSession;
  } questions[] = {
      {"the earlier entry's check", PTP_OC_GetObjectInfo, true},
      {"the photo's download", PTP_OC_GetObject, false},
  };
  const struct {
    const char* what;
    Ends ends;
  } orders[] = {
      {"the device drops the link", Ends::TheDeviceDropsTheLink},
      {"the reader's own time-out first", Ends::TheReadersTimeOutFirst},
      {"the request's own time-out first", Ends::TheRequestsTimeOutFirst},
  };
  uint32_t index = 0;
  for (const auto& q : questions) {
    for (const auto& o : orders) {
      SCOPED_TRACE(std::string(q.what) + ", " + o.what);
      if (index % devsim::kDemoRawEvery == devsim::kDemoRawEvery - 1) ++index;  // a JPEG
      const devsim::DemoShot shot = devsim::makeDemoShot(7, index++, 0);
      ASSERT_FALSE(shot.isRaw());
      ASSERT_NO_FATAL_FAILURE(connect());
      // The entry as a row holds it: its record and thumbnail, handed out marked.
      ASSERT_EQ(cacheStoreRecord(shot.record()), 1);
      ASSERT_EQ(cacheStoreThumb(shot.record(), shot.thumbnail), 1);
      PtpObjectInfoStruct row{};
      ASSERT_EQ(cacheGetPhotoRecord(shot.record(), &row), 1);
      sim->addObject(shot.handle, shot.file);
      sim->setObjectInfo(shot.handle, devsim::objectInfoDataset(shot.record()));
      sim->setThumb(shot.handle, shot.thumbnail);
      sim->setPtpHandler(q.unanswered, [](const devsim::Simulator::PtpCommand&) {
        return devsim::Simulator::PtpReply{.noReply = true};
      });

      std::atomic<bool> talking{false}, ordered{false};
      std::thread chatter;
      if (o.ends == Ends::TheRequestsTimeOutFirst) {
        // The device keeps sending (nothing anyone takes for a reply): its reader never
        // times out, and the request's own time-out ends the link.
        timing().receiveTimeout = 1000ms;
        talking = true;
        chatter = std::thread([&] {
          while (talking && sim->sendFrame(9, devsim::Bytes{0})) std::this_thread::sleep_for(10ms);
        });
      } else {
        // The reader ends before the request's wait begins: the device drops the link, or
        // falls silent until the reader's own receive time-out.
        timing().receiveTimeout = o.ends == Ends::TheReadersTimeOutFirst ? 300ms : 20s;
        linkSetAwaitHook([&, ends = o.ends, op = q.unanswered] {
          if (lastSent != op) return;
          linkSetAwaitHook(nullptr);
          if (ends == Ends::TheDeviceDropsTheLink) sim->closeClient();
          ordered = readerEnded();
        });
      }
      QByteArray out;
      const PtpResponseCode rc =
          Utilities::downloadImage(row, out, uint8_t(shareGetMode()), q.ofEndedSession, false);
      talking = false;
      if (chatter.joinable()) chatter.join();
      if (o.ends != Ends::TheRequestsTimeOutFirst) {
        EXPECT_TRUE(ordered) << "the reader had not ended when the wait began";
      }
      EXPECT_EQ(rc, ERROR_CONNECTION) << std::hex << rc;
      EXPECT_TRUE(out.isEmpty());
      EXPECT_FALSE(linkIsConnected());
      ASSERT_TRUE(cacheWaitForSaves(60s));
      EXPECT_FALSE(QFile::exists(root.path() + "/save/" + QString::fromStdString(shot.fileName)));
      disconnect();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, LostLinkCheck, ::testing::Values(1, 2));

}  // namespace lost_link_check_test
