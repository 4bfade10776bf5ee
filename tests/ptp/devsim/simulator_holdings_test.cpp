// The simulator answers GetObjectInfo and GetThumb for what it holds, as a device does: the
// demo's shots with the record it relayed and the thumbnail it pushed, an object given
// only its bytes from those bytes and the card file that holds them, and nothing it forgot.
#include <gtest/gtest.h>

#include "ptp/base/ptp_codes.h"
#include "ptp/protocol/object_info_dataset.h"
#include "ptp/protocol/ptp_transaction.h"
#include "tests/ptp/link/mailbox_fixture.h"
#include "tools/devsim/demo.h"

using namespace std::chrono_literals;

namespace simulator_holdings_test {

constexpr uint16_t kNoThumbnailPresent = 0x2010;

struct Answer {
  PtpResponseCode rc = 0;
  ByteBuffer data;
};

// Asked as the viewer asks an earlier photo's device: raw, whatever the operation list says.
Answer ask(uint16_t op, uint32_t handle) {
  Answer a;
  a.rc = ptpTransactionRaw(op, &handle, 1, &a.data, nullptr);
  return a;
}

PtpObjectInfoStruct recordOf(const ByteBuffer& dataset) {
  PtpObjectInfoStruct r{};
  EXPECT_TRUE(ptpParseObjectInfo(&r, dataset.data(), dataset.size(), PTP_OC_GetObjectInfo));
  return r;
}

class SimulatorHoldings : public MailboxFixture, public ::testing::WithParamInterface<int> {};

// A shot the demo pushed is answered afterwards, over a connection of its own, as it was
// relayed: its name, size, format and capture time, and the thumbnail it pushed.
TEST_P(SimulatorHoldings, TheDemosShotsAreAnsweredAsTheyWereRelayed) {
  const int generation = GetParam();
  startSession(generation);
  devsim::Demo::Options o;
  o.interval = 1h;  // the first shot only
  o.seed = 5;
  o.firstCaptureTime = 1797000000;
  devsim::Demo demo(*sim, o);
  demo.start();
  ASSERT_EQ(shareSendClientName("holdings test"), PTP_RC_OK);
  ASSERT_TRUE(waitFor([&] { return demo.shotsPushed() == 1; }));
  const devsim::DemoShot shot = devsim::makeDemoShot(o.seed, 0, o.firstCaptureTime);

  const Answer info = ask(PTP_OC_GetObjectInfo, shot.handle);
  ASSERT_EQ(info.rc, PTP_RC_OK);
  const PtpObjectInfoStruct r = recordOf(info.data);
  EXPECT_STREQ(r.fileName, shot.fileName.c_str());
  EXPECT_EQ(r.objectCompressedSize, shot.file.size());
  EXPECT_EQ(r.objectFormat, shot.format);
  EXPECT_NE(r.captureDate, 0u);
  const Answer thumb = ask(PTP_OC_GetThumb, shot.handle);
  ASSERT_EQ(thumb.rc, PTP_RC_OK);
  EXPECT_EQ(thumb.data, shot.thumbnail);
  EXPECT_EQ(ask(PTP_OC_GetObjectInfo, shot.handle + 1).rc, PTP_RC_InvalidObjectHandle) << "a shot not taken yet";
  demo.stop();
}

// An object given only its bytes: its record from them (the card file's name where a card
// file holds the same bytes), its thumbnail the card file's without the orientation byte,
// or none; forgotten, the handle is unknown.
TEST_P(SimulatorHoldings, AnObjectGivenOnlyItsBytesIsAnsweredFromThemAndForgottenWhenRemoved) {
  startSession(GetParam());
  const devsim::DemoShot shot = devsim::makeDemoShot(7, 0, 0);
  devsim::Bytes cardThumb{6};
  cardThumb.insert(cardThumb.end(), shot.thumbnail.begin(), shot.thumbnail.end());
  sim->addObject(0x21, shot.file);
  sim->addFile(shot.fileName, shot.file, cardThumb);
  const devsim::Bytes loose(1000, 0x42);
  sim->addObject(0x22, loose);

  struct Case {
    uint32_t handle;
    std::string name;
    size_t size;
    uint16_t thumbRc;
    devsim::Bytes thumb;
  };
  for (const Case& c : {Case{0x21, shot.fileName, shot.file.size(), PTP_RC_OK, shot.thumbnail},
                        Case{0x22, "OBJ_00000022", loose.size(), kNoThumbnailPresent, {}}}) {
    SCOPED_TRACE(c.handle);
    const Answer info = ask(PTP_OC_GetObjectInfo, c.handle);
    ASSERT_EQ(info.rc, PTP_RC_OK);
    const PtpObjectInfoStruct r = recordOf(info.data);
    EXPECT_EQ(std::string(r.fileName), c.name);
    EXPECT_EQ(r.objectCompressedSize, c.size);
    const Answer thumb = ask(PTP_OC_GetThumb, c.handle);
    EXPECT_EQ(thumb.rc, c.thumbRc);
    EXPECT_EQ(thumb.data, c.thumb);
  }

  sim->removeObject(0x21);
  EXPECT_EQ(ask(PTP_OC_GetObjectInfo, 0x21).rc, PTP_RC_InvalidObjectHandle);
  EXPECT_EQ(ask(PTP_OC_GetThumb, 0x21).rc, PTP_RC_InvalidObjectHandle);
  EXPECT_EQ(ask(PTP_OC_GetObject, 0x21).rc, PTP_RC_InvalidObjectHandle);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, SimulatorHoldings, ::testing::Values(1, 2));

}  // namespace simulator_holdings_test
