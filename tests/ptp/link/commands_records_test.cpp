// What the command wrappers send: golden request bytes, name limits, and the replies
// they accept.
#include <cmath>
#include <cstring>

#include "ptp/link/commands.h"
#include "tests/ptp/link/mailbox_fixture.h"

using devsim::Bytes;
using namespace std::chrono_literals;

namespace {

// Copies the float's bit pattern through memcpy and writes it with putU32, so expected frames
// carry floats exactly as raw 32-bit words.
Bytes floatBytes(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  Bytes b;
  devsim::putU32(b, u);
  return b;
}

// Joins the parts in the order given; the expected frames below are built from u32, text and
// literal byte groups with it.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Low byte first: u32(135) is {135, 0, 0, 0}, which is why it matches the watermark record whose
// byte 0 alone is 135.
Bytes u32(uint32_t v) {
  Bytes b;
  devsim::putU32(b, v);
  return b;
}

// No terminator is added; each expected frame appends its NULs explicitly as {0}.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class CommandsTest : public MailboxFixture {
 protected:
  // The payload of the last control request the device got.
  Bytes lastPayload() {
    // An empty payload when nothing has arrived yet, so a comparison fails instead of reading past
    // the end.
    auto frames = sim->received();
    return frames.empty() ? Bytes() : frames.back().controlPayload();
  }
  // -1 matches no opcode, so an assertion on an empty history fails.
  int lastOpcode() {
    auto frames = sim->received();
    return frames.empty() ? -1 : frames.back().opcode();
  }
};

}  // namespace

TEST(CommandRecords, Watermark) {
  // The record is always 135 bytes with its own length in byte 0; switched off, everything after
  // the length is zero, even with text and numbers given.
  auto off = devBuildWatermarkRecord(0, "stale text", 3, 2);
  Bytes expectedOff(135, 0);
  expectedOff[0] = 135;
  EXPECT_EQ(Bytes(off.begin(), off.end()), expectedOff);

  auto on = devBuildWatermarkRecord(1, "(c) K", 4, 2);
  // Layout: u32 length, then {1, 2, 4} for the arguments (1, 4, 2), so the last two arguments go
  // out in swapped order, then the text from offset 7.
  Bytes expectedOn = cat({u32(135), {1, 2, 4}, text("(c) K")});
  expectedOn.resize(135, 0);
  EXPECT_EQ(Bytes(on.begin(), on.end()), expectedOn);

  // 126 ASCII bytes then a two-byte character: it does not fit in 127, so it is left out
  // whole; the last byte is always a NUL.
  std::string longText = std::string(126, 'a') + "\xC3\xA9" + "tail";
  // The text field runs from offset 7 to 134 and byte 134 stays NUL, leaving 127 bytes; 126 'a'
  // reach offset 132, the two-byte character would need 133 and 134, so it is dropped and 133 is
  // NUL.
  auto cut = devBuildWatermarkRecord(1, longText.c_str(), 1, 1);
  EXPECT_EQ(cut[7 + 125], 'a');
  EXPECT_EQ(cut[7 + 126], 0);
  EXPECT_EQ(cut[134], 0);
  // With 125 'a' the character fits at 132 and 133; "tail" is cut and 134 stays NUL.
  std::string fits = std::string(125, 'a') + "\xC3\xA9" + "tail";
  auto kept = devBuildWatermarkRecord(1, fits.c_str(), 1, 1);
  EXPECT_EQ(kept[7 + 125], 0xC3);
  EXPECT_EQ(kept[7 + 126], 0xA9);
  EXPECT_EQ(kept[134], 0);
}

TEST(CommandRecords, Record178) {
  // 129 bytes: the number at 0, the first string in a 64-byte field from 1, the second from 65;
  // its 70 characters become 63 plus the NUL at 128.
  auto r = devBuild178Record(9, "first", std::string(70, 's').c_str());
  Bytes expected(129, 0);
  expected[0] = 9;
  std::memcpy(expected.data() + 1, "first", 5);
  std::memset(expected.data() + 65, 's', 63);  // 63 characters and the NUL
  EXPECT_EQ(Bytes(r.begin(), r.end()), expected);
  // Null strings leave both fields empty.
  auto empty = devBuild178Record(1, nullptr, nullptr);
  EXPECT_EQ(empty[1], 0);
  EXPECT_EQ(empty[65], 0);
}

TEST(CommandRecords, Record211BothForms) {
  auto hooks = devVendorHooks();
  hooks.isManualFocus = [] { return uint8_t(1); };
  devSetVendorHooks(hooks);
  camSetVendor(CameraVendorSony);

  // Short form: c becomes 0.1 when e is negative.
  Bytes s = devBuild211Simple(0x5007, 3, 1.5f, 4.5f, 2.5f, 3.5f, -1.0f);
  // The length 25 counts the bytes after the six-byte header (31 in all); the floats go out as
  // 1.5, 2.5, 0.1, -1.0, 4.5, so the fourth argument 3.5 is replaced by 0.1 because the last is
  // negative.
  Bytes expected = cat({{4, 3}, u32(25), {0x07, 0x50}, floatBytes(1.5f), floatBytes(2.5f), floatBytes(0.1f),
                        floatBytes(-1.0f), floatBytes(4.5f), {0, 0, 1}});
  EXPECT_EQ(s, expected);
  // A code of 0, or 0.09 as the third float, gives an empty buffer.
  EXPECT_TRUE(devBuild211Simple(0, 3, 1, 1, 1, 1, 1).empty());
  EXPECT_TRUE(devBuild211Simple(1, 3, 1, 1, 0.09f, 1, 1).empty());

  // Long form, both blocks; Sony's 0xD20D swaps modes 1 and 2.
  Bytes both = devBuild211(2, 0xD20D, 10, 20, 3, 1, 7, 0.5f, 0.25f, 0.0f, 9.0f);
  // Header byte 3 marks both blocks: 6 + 22 + 17 = 45, the length 39 excludes the header, and the
  // mode passed as 1 goes out as 2 at offset 20 for 0xD20D.
  Bytes expectedBoth = cat({{3, 7}, u32(39), u32(0xD20D), u32(10), u32(20), {3, 0}, {2}, floatBytes(9.0f), {0, 0},
                            {1}, {2, 0}, floatBytes(0.5f), floatBytes(0.25f), floatBytes(0.0f), {0, 0}, {1}});
  EXPECT_EQ(both, expectedBoth);
  EXPECT_EQ(both.size(), 45u);
  // Property block only; a third focus value sends the marker code.
  Bytes property = devBuild211(0, 0x500F, 1, 2, 0, 2, 0, 0, 0, 0.5f, 0);
  // Header byte 2 with only the 22-byte property block; offset 6 holds 0x1234 rather than the
  // 0x500F passed, and the mode 2 at offset 20 goes out unchanged.
  ASSERT_EQ(property.size(), 28u);
  EXPECT_EQ(property[0], 2);
  EXPECT_EQ(bytesGetU32(property.data() + 6), 0x1234u);
  EXPECT_EQ(property[20], 2);  // not a swapped property
  // First argument 4 gives only the 17-byte focus block (header byte 1); the same focus values
  // with 0 give nothing.
  Bytes focus = devBuild211(4, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0);
  ASSERT_EQ(focus.size(), 23u);
  EXPECT_EQ(focus[0], 1);
  EXPECT_TRUE(devBuild211(0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0).empty());
  // Vendor and hooks are process-wide, so they are put back for later tests.
  devResetVendorHooks();
  camSetVendor(CameraVendorUnknown);
}

TEST(CommandRecords, FocusStepMap) {
  struct Row {
    uint16_t vendor;
    bool special;
    uint16_t steps[3];
  };
  const Row rows[] = {{CameraVendorCanon, false, {1, 10, 25}},  {CameraVendorNikon, false, {15, 75, 375}},
                      {CameraVendorNikon, true, {37, 187, 937}}, {CameraVendorSony, false, {2, 5, 7}},
                      {CameraVendorFujifilm, true, {20, 125, 500}}, {CameraVendorFujifilm, false, {6, 50, 140}},
                      {CameraVendorUnknown, false, {1, 2, 3}}};
  for (const auto& row : rows) {
    auto hooks = devVendorHooks();
    camSetVendor(row.vendor);
    // Both hooks get the row's flag, so either vendor sees the row's setting.
    hooks.nikonLensTypeZero = [s = row.special] { return s; };
    hooks.fujiIsGfxBody = [s = row.special] { return s; };
    devSetVendorHooks(hooks);
    // Steps 1 to 3 map through the row; 4 and 0 pass through unchanged for every vendor.
    for (uint16_t step = 1; step <= 3; ++step) EXPECT_EQ(devFocusStepSize(step), row.steps[step - 1]);
    EXPECT_EQ(devFocusStepSize(4), 4);
    EXPECT_EQ(devFocusStepSize(0), 0);
  }
  devResetVendorHooks();
  camSetVendor(CameraVendorUnknown);
  // With the default hooks and no vendor, driving the focus is refused.
  EXPECT_EQ(devDriveFocus(10, 5), ERROR_CAMERA_NOT_SUPPORTED);
}

TEST_F(CommandsTest, GoldenRequests233And248AndNameLimits) {
  startSession();
  ASSERT_EQ(devSetDescriptionAndRating("/DCIM/A.JPG", "sunset", 4), PTP_RC_OK);
  EXPECT_EQ(lastOpcode(), 233);
  // Payload: the path and a NUL, then the -M set commands and a NUL; devSetRating below adds an
  // "exiv2 " prefix.
  EXPECT_EQ(lastPayload(),
            cat({text("/DCIM/A.JPG"), {0},
                 text("-M\"set Exif.Image.ImageDescription sunset\" -M\"set Xmp.xmp.Rating 4\""), {0}}));
  ASSERT_EQ(devSetRating("/A.JPG", 5), PTP_RC_OK);
  EXPECT_EQ(lastPayload(), cat({text("/A.JPG"), {0}, text("exiv2 -M\"set Xmp.xmp.Rating 5\""), {0}}));
  // None of the rejected calls that follow may send a frame; the count taken here proves it.
  size_t before = sim->receivedCount();
  EXPECT_EQ(devSetImageDescription("/A.JPG", "say \"hi\""), ERROR_INVALID_INPUT);
  EXPECT_EQ(devSetImageDescription("/A.JPG", std::string(470, 'd').c_str()), ERROR_INVALID_INPUT);
  EXPECT_EQ(devSetDescriptionAndRating("/A.JPG", std::string(440, 'd').c_str(), 1), ERROR_INVALID_INPUT);
  EXPECT_EQ(devSetDescriptionAndRating("/A.JPG", std::string(451, 'd').c_str(), 1), 0);
  EXPECT_EQ(devExiv2(std::string(500, 'p').c_str(), "x"), ERROR_INVALID_INPUT);
  EXPECT_EQ(sim->receivedCount(), before);  // nothing cut short went out
  ASSERT_EQ(devSetImageDescription("/A.JPG", std::string(400, 'd').c_str()), PTP_RC_OK);

  PtpObjectInfoStruct named{};
  named.objectId = kObjectIdNone;
  objectInfoSetFileName(named, "B.JPG");
  sim->addFile("B.JPG", Bytes(100, 2));
  ByteBuffer out;
  // 0x01020304 % 50 is 10, so the request carries offset 10, length 7 and the name, since the
  // record has no object id.
  ASSERT_EQ(devGetPartialObject(&named, 0x01020304 % 50, 7, out, 0), PTP_RC_OK);
  EXPECT_EQ(lastOpcode(), 248);
  EXPECT_EQ(lastPayload(), cat({u32(0x01020304 % 50), u32(7), text("B.JPG"), {0}}));

  struct Limit {
    const char* name;
    std::function<PtpResponseCode(const char*)> call;
    size_t longest;
  };
  uint8_t v;
  // Each command accepts a name of `longest` characters and sends one frame; one more character
  // returns ERROR_INVALID_INPUT and sends nothing.
  const std::vector<Limit> limits = {
      {"228", [&](const char* n) { return devQueryName228(n, out); }, 199},
      {"230", [&](const char* n) { return devQueryName230(n, &v); }, 199},
      {"231", [&](const char* n) { return devSetName231(n, 1); }, 199},
      {"252", [&](const char* n) { return devSend252(n); }, 199},
      {"255", [&](const char* n) { return devQueryName255(n, &v); }, 199},
      {"229", [&](const char* n) { return devSendNames229("a", n); }, 199},
      {"243", [&](const char* n) { uint64_t s; return devGetObjectSizeByName(n, &s); }, 255},
  };
  for (const auto& l : limits) {
    SCOPED_TRACE(l.name);
    before = sim->receivedCount();
    EXPECT_NE(l.call(std::string(l.longest, 'n').c_str()), ERROR_INVALID_INPUT);
    EXPECT_EQ(sim->receivedCount(), before + 1);
    EXPECT_EQ(l.call(std::string(l.longest + 1, 'n').c_str()), ERROR_INVALID_INPUT);
    EXPECT_EQ(sim->receivedCount(), before + 1);
  }
  // A null name returns 0.
  EXPECT_EQ(devSendNames229(nullptr, "x"), 0);
  EXPECT_EQ(devSetName231(nullptr, 1), 0);
}

TEST_F(CommandsTest, FixedSizeRepliesInBothGenerations) {
  for (int generation : {1, 2}) {
    SCOPED_TRACE(generation);
    startSession(generation);
    uint8_t b = 0;
    // The simulator's default fixed-size replies, the same in both generations.
    EXPECT_EQ(devQuery16(&b), PTP_RC_OK);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(devGetFirmwareVersion(&b), PTP_RC_OK);
    EXPECT_EQ(b, 7);
    EXPECT_FLOAT_EQ(devGetFloat49(), 2.5f);
    EXPECT_EQ(devQuery134(), 0x1234);
    uint8_t battery[44] = {};
    EXPECT_EQ(devGetBatteryInfo(battery), PTP_RC_OK);
    EXPECT_EQ(battery[43], 44);
    uint64_t x = 0, y = 0;
    EXPECT_EQ(devQuery245(&x, &y), PTP_RC_OK);
    EXPECT_EQ(x, 0x0807060504030201ull);
    auto q215 = devQuery215();
    ASSERT_TRUE(q215);
    EXPECT_EQ((*q215)[255], 255);
    EXPECT_EQ(devSetLocalTime(), PTP_RC_OK);
    EXPECT_EQ(lastPayload().size(), 8u);
    // Any nonzero argument goes out as the single byte 1.
    EXPECT_EQ(devSetClientCanSave(5), PTP_RC_OK);
    EXPECT_EQ(lastPayload(), Bytes{1});

    // Replies of the wrong size: 134 and 16 report ERROR_BAD_REPLY, 49 gives 0.0 and battery info
    // gives 0.
    sim->setControlReply(134, {.payload = Bytes{1, 2, 3}});
    EXPECT_EQ(devQuery134(), ERROR_BAD_REPLY);
    sim->setControlReply(16, {.payload = {}});
    EXPECT_EQ(devQuery16(&b), ERROR_BAD_REPLY);
    sim->setControlReply(49, {.payload = Bytes{1, 2}});
    EXPECT_EQ(devGetFloat49(), 0.0f);
    sim->setControlReply(135, {.payload = Bytes(43, 0)});
    EXPECT_EQ(devGetBatteryInfo(battery), 0);
    EXPECT_EQ(devQuery16(nullptr), ERROR_INVALID_INPUT);
    // Each pass closes its session so the next generation starts fresh.
    TearDown();
  }
}

TEST_F(CommandsTest, Float49IsTwoWhenTheDeviceRefusesTheRequest) {
  startSession(2);
  // A refused request gives 2.0, not the 0.0 a short reply gives.
  sim->setControlReply(49, {.result = ERROR_INVALID_INPUT});
  EXPECT_EQ(devGetFloat49(), 2.0f);
}

// The format waits longer for its reply, and the usual time-out is back afterwards,
// also when the format failed.
TEST_F(CommandsTest, FormatUsesItsLongerTimeoutAndRestoresIt) {
  startSession(2);
  timing().receiveTimeout = 200ms;
  timing().formatReceiveTimeout = 5000ms;
  // Silent for 600 ms, longer than the 200 ms usual time-out but within the format's 5000 ms, so
  // the device's code 0x5505 comes back.
  sim->setControlReply(214, {.result = 0x5505, .delay = 600ms});
  EXPECT_EQ(devFormatSdCard(), 0x5505);  // answered after 600 ms of silence
  EXPECT_EQ(linkGetReceiveTimeout(), 200ms);
  timing().formatReceiveTimeout = 300ms;
  sim->setControlReply(214, {.delay = 2000ms});
  // Here the 300 ms format time-out passes before the 2000 ms reply.
  PtpResponseCode rc = devFormatSdCard();
  EXPECT_EQ(rc, ERROR_CONNECTION);  // the link is lost, whichever time-out came first
  EXPECT_EQ(linkGetReceiveTimeout(), 200ms);
}

TEST_F(CommandsTest, CanonFocusDriveGoesOutInStepsOf300) {
  startSession(2);
  std::vector<uint16_t> counts;
  int manual = 0;
  auto hooks = devVendorHooks();
  camSetVendor(CameraVendorCanon);
  hooks.canonFocusDriveMessage = [&](int16_t, uint16_t count) {
    counts.push_back(count);
    Bytes payload;
    devsim::putU16(payload, count);
    return devsim::makeControlRequest(224, payload);
  };
  hooks.setManualFocus = [&](int, int) { manual++; };
  devSetVendorHooks(hooks);
  // 650 goes out as 300, 300 and 50; manual focus is set once for the whole drive.
  EXPECT_EQ(devDriveFocus(25, 650), PTP_RC_OK);
  EXPECT_EQ(counts, (std::vector<uint16_t>{300, 300, 50}));
  EXPECT_EQ(manual, 1);
  // A count of 0 sends no message.
  EXPECT_EQ(devDriveFocus(25, 0), PTP_RC_OK);
  EXPECT_EQ(counts.size(), 3u);

  sim->setControlReply(224, {.payload = Bytes{0x19, 0x20}});
  // The two reply bytes are read low first as the result code 0x2019; three bytes are a bad reply.
  EXPECT_EQ(devDriveFocus(25, 10), 0x2019);
  sim->setControlReply(224, {.payload = Bytes{1, 2, 3}});
  EXPECT_EQ(devDriveFocus(25, 10), ERROR_BAD_REPLY);
  // An empty message from the hook makes the drive return ERROR_TOO_LARGE.
  hooks.canonFocusDriveMessage = [](int16_t, uint16_t) { return ByteBuffer(); };
  devSetVendorHooks(hooks);
  EXPECT_EQ(devDriveFocus(25, 10), ERROR_TOO_LARGE);
}
