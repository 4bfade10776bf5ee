/*
 * Builds simulated live-view frames for several makers from one animated scene: a sun circling
 * over two mountains, with a label and a frame counter. LiveViewScene renders its ring of JPEGs
 * once at construction, and message wraps the one for a frame in the chosen maker's reply layout.
 * liveViewSubjectAt gives the sun's position, which both the drawing and the focus boxes in the
 * replies use, so box and sun move together. The Nikon headers store the box in full-image
 * coordinates, the Canon frames take their extents from kCanonLiveViewFull*, and sonyLiveViewFrame
 * writes whatever focus values it is given.
 */
#include "tools/devsim/liveview_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "ptp/base/ptp_codes.h"
#include "tools/devsim/demo_canvas.h"
#include "tools/devsim/demo_images.h"
#include "tools/devsim/simulator.h"

namespace devsim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kSunRadius = 30;
constexpr int kJpegQuality = 75;
// Nikon's whole-image coordinates, which its AF area is given in.
constexpr uint32_t kNikonImageWidth = 6048, kNikonImageHeight = 4024;

// This writes over existing bytes; the caller sizes the buffer first.
void putBe16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

void putBe32(Bytes& b, size_t at, uint32_t v) {
  putBe16(b, at, uint16_t(v >> 16));
  putBe16(b, at + 2, uint16_t(v));
}

// Live-view JPEGs begin with their tables (FF D8 FF DB), which is how the viewer finds
// them inside a reply: TurboJPEG's JFIF header goes.
void dropJfifHeader(Bytes& jpeg) {
  if (jpeg.size() < 6 || jpeg[2] != 0xFF || jpeg[3] != 0xE0) return;
  // The length counts its own two bytes, so a length of 16 gives a segment of 18 bytes removed
  // after the SOI.
  const size_t segment = 2 + ((size_t(jpeg[4]) << 8) | jpeg[5]);
  // A truncated segment leaves the data as it is.
  if (2 + segment > jpeg.size()) return;
  jpeg.erase(jpeg.begin() + 2, jpeg.begin() + long(2 + segment));
}

uint32_t scaled(double fraction, uint32_t extent) {
  // The fraction is clamped to [0, 1], then rounded: 0.5 of 6048 gives 3024.
  return uint32_t(std::lround(std::clamp(fraction, 0.0, 1.0) * extent));
}

std::string upper(const char* s) {
  std::string out(s);
  // Only ASCII letters change; other bytes pass through unchanged.
  for (char& c : out) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return out;
}

void putLe16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

Bytes drawPicture(const std::string& label, uint32_t frame, int W, int H) {
  Canvas c(W, H);
  const int horizon = H * 68 / 100;
  c.gradient({24, 52, 128}, {176, 204, 232}, 0);
  const LiveViewSubject sun = liveViewSubjectAt(frame);
  // The same position liveViewSubjectAt reports to the replies, so the focus box stays on the sun.
  const int sx = int(sun.centreX * W), sy = int(sun.centreY * H);
  c.disc(sx, sy, kSunRadius + 14, {255, 214, 110}, 120);
  c.disc(sx, sy, kSunRadius, {252, 206, 72});
  // Drawn after the sun, which sets behind them.
  c.triangle(W * 22 / 100, H * 40 / 100, W * 56 / 100, horizon - H * 40 / 100 + 1, {70, 86, 104});
  // Each height reaches from the peak down to the horizon row.
  c.triangle(W * 70 / 100, H * 46 / 100, W * 62 / 100, horizon - H * 46 / 100 + 1, {92, 106, 120});
  c.rect(0, horizon, W, H, {58, 104, 52});
  c.rect(0, horizon + (H - horizon) / 2, W, H, {44, 86, 40});
  c.text(16, 16, 3, "LIVE " + upper(label.c_str()), {250, 250, 250});
  c.disc(W - 26, 26, 9, {226, 36, 36});
  std::string number = "#";
  // Shows the position within the ring, which matches the JPEG the ring stores for this frame.
  number += std::to_string(frame % kLiveViewRingFrames);  // appended: GCC 12 warns falsely on "#" + string
  c.text(W - Canvas::textWidth(number, 2) - 12, H - Canvas::textHeight(2) - 12, 2, number, {240, 240, 240});
  Bytes jpeg = encodeDemoJpeg(c, kJpegQuality, {});
  dropJfifHeader(jpeg);
  return jpeg;
}

// Canon's information blocks: u32 length (head included), u32 type, u32 words.
void putBlock(Bytes& b, uint32_t type, std::initializer_list<uint32_t> words) {
  // The length counts the 8-byte head plus 4 bytes per word: putBlock(b, 4, {1}) writes 12, 4, 1.
  putU32(b, uint32_t(8 + 4 * words.size()));
  putU32(b, type);
  for (uint32_t w : words) putU32(b, w);
}

}  // namespace

std::optional<LiveViewVendor> liveViewVendorFromName(std::string_view name) {
  // Only the exact lowercase names match; anything else gives nullopt.
  if (name == "canon") return LiveViewVendor::Canon;
  if (name == "nikon") return LiveViewVendor::Nikon;
  if (name == "fuji") return LiveViewVendor::Fujifilm;
  return std::nullopt;
}

const char* liveViewVendorName(LiveViewVendor vendor) {
  switch (vendor) {
    case LiveViewVendor::Canon: return "canon";
    case LiveViewVendor::Nikon: return "nikon";
    case LiveViewVendor::Fujifilm: return "fuji";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

LiveViewSubject liveViewSubjectAt(uint32_t frame) {
  // One full circuit per ring. At frame 0 the sun sits at (0.5, 0.22), the top of its path.
  const double t = kTwoPi * double(frame % kLiveViewRingFrames) / kLiveViewRingFrames;
  // The box is 78 live-view pixels square, expressed as fractions of each side.
  const double box = 2.6 * kSunRadius;
  return {0.5 + 0.36 * std::sin(t), 0.36 - 0.14 * std::cos(t), box / kLiveViewWidth, box / kLiveViewHeight};
}

CanonLiveViewInfo canonLiveViewInfoAt(uint32_t frame) {
  static constexpr uint32_t kStates[] = {kCanonAfSearching, kCanonAfInFocus, kCanonAfFailed};
  CanonLiveViewInfo info;
  const LiveViewSubject sun = liveViewSubjectAt(frame);
  // The first frame follows the sun; the other two drift over the mountains.
  const double drift = 0.04 * std::sin(kTwoPi * double(frame % kLiveViewLevelPeriod) / kLiveViewLevelPeriod);
  const LiveViewSubject boxes[kCanonLiveViewAfFrames] = {
      sun, {0.24 + drift, 0.56, 0.08, 0.12}, {0.72 - drift, 0.6, 0.08, 0.12}};
  for (uint32_t i = 0; i < kCanonLiveViewAfFrames; ++i) {
    const LiveViewSubject& s = boxes[i];
    // Each state advances every kCanonAfStateFrames frames, offset by i so the three boxes show
    // different states. Positions are top-left corners: the centre minus half the size.
    info.af[i] = {kStates[(frame / kCanonAfStateFrames + i) % 3],
                  scaled(s.centreX - s.width / 2, kCanonLiveViewFullWidth),
                  scaled(s.centreY - s.height / 2, kCanonLiveViewFullHeight), scaled(s.width, kCanonLiveViewFullWidth),
                  scaled(s.height, kCanonLiveViewFullHeight)};
  }
  const double angle =
      kLiveViewLevelSwing * std::sin(kTwoPi * double(frame % kLiveViewLevelPeriod) / kLiveViewLevelPeriod);
  // The camera counts the angle from 0 up to 360: a tilt to the left is just below 360.
  info.levelHundredths = uint32_t(std::lround(std::fmod(angle + 360.0, 360.0) * 100)) % 36000;
  return info;
}

Bytes canonViewFinderReply(const Bytes& jpeg, const CanonLiveViewInfo& info) {
  Bytes r(jpeg);
  constexpr uint32_t W = kCanonLiveViewFullWidth, H = kCanonLiveViewFullHeight;
  putBlock(r, 4, {1});           // zoom scale
  putBlock(r, 5, {0, 0});        // zoom origin
  putBlock(r, 14, {W, H});       // the whole image
  putBlock(r, 18, {0, 0, W, H});  // the area shown unzoomed
  putBlock(r, 13, {0, 0, W, H});  // the area shown zoomed
  // The AF block is written by hand: a 12-byte head of length, type 8 and count, then six words
  // per frame. Three frames give 84.
  putU32(r, uint32_t(12 + 24 * info.af.size()));
  putU32(r, 8);
  putU32(r, uint32_t(info.af.size()));
  for (const CanonAfFrame& f : info.af)
    for (uint32_t w : {f.state, 0u, f.x, f.y, f.width, f.height}) putU32(r, w);
  putBlock(r, 16, {0, info.rotation, info.levelHundredths});
  // A block that reaches the reply's end is not read: a zero length ends the run, and the
  // reply is never shorter than a camera's.
  r.resize(std::max<size_t>(r.size() + 8, 4000), 0);
  return r;
}

Bytes nikonLiveViewReply(const Bytes& jpeg, const LiveViewSubject& subject, uint32_t frame) {
  // The header is zero-filled up to the JPEG offset, with its fields written big-endian at fixed
  // offsets.
  Bytes r(kNikonLiveViewJpegOffset, 0);
  putBe32(r, 0, kNikonLiveViewHeaderBytes);
  putBe32(r, 4, uint32_t(jpeg.size()));
  putBe16(r, 12, kLiveViewWidth);
  putBe16(r, 14, kLiveViewHeight);
  putBe16(r, 16, kNikonImageWidth);
  putBe16(r, 18, kNikonImageHeight);
  putBe16(r, 20, kNikonImageWidth / 2);  // the display centre: not zoomed
  putBe16(r, 22, kNikonImageHeight / 2);
  putBe16(r, 24, uint16_t(scaled(subject.width, kNikonImageWidth)));
  putBe16(r, 26, uint16_t(scaled(subject.height, kNikonImageHeight)));
  putBe16(r, 28, uint16_t(scaled(subject.centreX, kNikonImageWidth)));
  putBe16(r, 30, uint16_t(scaled(subject.centreY, kNikonImageHeight)));
  r[48] = uint8_t((frame / kCanonAfStateFrames) % 3);  // focus: 0 searching, 2 found, 1 failed
  r.insert(r.end(), jpeg.begin(), jpeg.end());
  return r;
}

Bytes nikonLiveViewReplyEx(const Bytes& jpeg, const LiveViewSubject& subject, uint32_t frame, uint16_t version) {
  Bytes r(kNikonLiveViewExHeaderBytes, 0);
  // Unlike the plain reply, this header starts with the version, puts the focus byte at 42 and the
  // subject box from 48.
  putBe16(r, 0, version);
  putBe32(r, 8, kNikonLiveViewExHeaderBytes);
  putBe32(r, 12, uint32_t(jpeg.size()));
  putBe16(r, 16, kLiveViewWidth);
  putBe16(r, 18, kLiveViewHeight);
  putBe16(r, 20, kNikonImageWidth);
  putBe16(r, 22, kNikonImageHeight);
  putBe16(r, 24, kNikonImageWidth / 2);
  putBe16(r, 26, kNikonImageHeight / 2);
  r[42] = uint8_t((frame / kCanonAfStateFrames) % 3);
  putBe16(r, 48, uint16_t(scaled(subject.width, kNikonImageWidth)));
  putBe16(r, 50, uint16_t(scaled(subject.height, kNikonImageHeight)));
  putBe16(r, 52, uint16_t(scaled(subject.centreX, kNikonImageWidth)));
  putBe16(r, 54, uint16_t(scaled(subject.centreY, kNikonImageHeight)));
  r.insert(r.end(), jpeg.begin(), jpeg.end());
  return r;
}

Bytes liveViewPicture(const char* label, uint32_t frame, int width, int height) {
  return drawPicture(label, frame, width, height);
}

Bytes sonyLiveViewFrame(const Bytes& jpeg, uint8_t modelIndex, const SonyLiveViewFocus& focus, uint16_t levelAngle) {
  Bytes r(kSonyLiveViewHeaderBytes, 0);
  putLe16(r, kSonyLevelAngleAt, levelAngle);
  // The focus block sits at 581 for model indices 176, 182 and 183, and at 1093 for all others.
  // Height is written before width.
  const size_t b = modelIndex == 176 || modelIndex == 182 || modelIndex == 183 ? 581 : 1093;
  putLe16(r, b, focus.x);
  putLe16(r, b + 4, focus.y);
  putLe16(r, b + 8, focus.height);
  putLe16(r, b + 12, focus.width);
  r.insert(r.end(), jpeg.begin(), jpeg.end());
  return r;
}

LiveViewScene::LiveViewScene(LiveViewVendor vendor) : vendor_(vendor) {
  // Every frame is drawn up front, so message only wraps a stored JPEG.
  ring_.reserve(kLiveViewRingFrames);
  for (uint32_t i = 0; i < kLiveViewRingFrames; ++i)
    ring_.push_back(drawPicture(liveViewVendorName(vendor), i, kLiveViewWidth, kLiveViewHeight));
}

Bytes LiveViewScene::message(uint32_t frame, uint32_t transactionId) const {
  const Bytes& picture = jpeg(frame);
  switch (vendor_) {
    case LiveViewVendor::Canon:
      // Canon and Nikon replies go out as PTP data containers (type 2) for the maker's request,
      // carrying the caller's transaction ID.
      return makeFrame(10, makeContainer(2, kPtpCanonGetViewFinderData, transactionId,
                                         canonViewFinderReply(picture, canonLiveViewInfoAt(frame))));
    case LiveViewVendor::Nikon:
      return makeFrame(10, makeContainer(2, kPtpNikonGetLiveViewImage, transactionId,
                                         nikonLiveViewReply(picture, liveViewSubjectAt(frame), frame)));
    case LiveViewVendor::Fujifilm:
      // Sent as the device's replies to relayed requests are, kind 13 in both generations.
      return makeControlReply(2, kOpcodeLiveViewFrame, PTP_RC_OK, picture);
  }
  // Reached only by a vendor value outside the enumerators.
  throw std::logic_error("live view: no such maker");
}

}  // namespace devsim
