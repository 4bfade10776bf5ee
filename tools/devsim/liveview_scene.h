#pragma once
// The demo's live picture and the messages that carry it, per maker. A small ring of JPEG
// pictures is encoded once (a sun crossing a landscape); each frame takes the next picture
// and wraps it as that maker's device relays live view:
//   Canon    a GetViewFinderData (0x9153) data container: the JPEG, then the information
//            blocks (zoom, sizes, AF frames, rotation and level), kind 10;
//   Nikon    a GetLiveViewImage (0x9203) data container: a big-endian camera header whose
//            first words give its size and the JPEG's, then the JPEG, kind 10;
//   Fujifilm a control reply of opcode 136 holding the bare JPEG, kind 13.
// Frames are numbered from 0; what a frame holds follows from its number alone. Sony's live
// view reaches the viewer through no share relay: its frame is built here as the camera
// library hands it on (sonyLiveViewFrame).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/devsim/frames.h"

namespace devsim {

enum class LiveViewVendor : uint8_t { Canon, Nikon, Fujifilm };

// "canon", "nikon" or "fuji".
std::optional<LiveViewVendor> liveViewVendorFromName(std::string_view name);
const char* liveViewVendorName(LiveViewVendor vendor);

constexpr uint8_t kOpcodeLiveViewFrame = 136;
constexpr uint16_t kPtpCanonGetViewFinderData = 0x9153;
constexpr uint16_t kPtpNikonGetLiveViewImage = 0x9203;

// The live picture, as a camera's live view sends it (3:2).
constexpr int kLiveViewWidth = 640, kLiveViewHeight = 424;
// Pictures in the ring: one pass of the sun.
constexpr uint32_t kLiveViewRingFrames = 32;

// Canon's frame coordinates: the whole sensor image that AF frames are placed in.
constexpr uint32_t kCanonLiveViewFullWidth = 6000, kCanonLiveViewFullHeight = 4000;
// AF frame states; the overlay draws 0x11 green, 0x12 red and any other white.
constexpr uint32_t kCanonAfSearching = 0x10, kCanonAfInFocus = 0x11, kCanonAfFailed = 0x12;
constexpr uint32_t kCanonLiveViewAfFrames = 3;
// Frames each AF state lasts before the next one.
constexpr uint32_t kCanonAfStateFrames = 8;
// The level swings this many degrees either side of level, once every so many frames.
constexpr double kLiveViewLevelSwing = 12.0;
constexpr uint32_t kLiveViewLevelPeriod = 80;

// Nikon's camera header: its size as the reply's first word gives it, and where the JPEG
// starts (after the two length words).
constexpr uint32_t kNikonLiveViewHeaderBytes = 384;
constexpr uint32_t kNikonLiveViewJpegOffset = kNikonLiveViewHeaderBytes + 8;

// Where the moving subject is in a frame, as fractions of the picture (top-down).
struct LiveViewSubject {
  double centreX = 0, centreY = 0, width = 0, height = 0;
};
LiveViewSubject liveViewSubjectAt(uint32_t frame);

struct CanonAfFrame {
  uint32_t state = 0, x = 0, y = 0, width = 0, height = 0;  // full-image coordinates
};
// What a Canon frame reports besides its picture.
struct CanonLiveViewInfo {
  std::array<CanonAfFrame, kCanonLiveViewAfFrames> af{};
  uint32_t rotation = 0;
  uint32_t levelHundredths = 0;  // the level angle in 1/100 degree, 0 .. 35999
};
CanonLiveViewInfo canonLiveViewInfoAt(uint32_t frame);

// The GetViewFinderData reply (the data container's payload) of a JPEG and that info.
Bytes canonViewFinderReply(const Bytes& jpeg, const CanonLiveViewInfo& info);
// The GetLiveViewImage reply of a JPEG, its AF area on the subject.
Bytes nikonLiveViewReply(const Bytes& jpeg, const LiveViewSubject& subject, uint32_t frame);
// The GetLiveViewImageEx (0x9428) reply of a JPEG, as a body of the given layout version
// sends it (1 and 2 place their second block at 384 and 820): the same AF area and focus
// state, big-endian, and the JPEG after a header of kNikonLiveViewExHeaderBytes.
constexpr uint16_t kPtpNikonGetLiveViewImageEx = 0x9428;
constexpr uint32_t kNikonLiveViewExHeaderBytes = 1024;
Bytes nikonLiveViewReplyEx(const Bytes& jpeg, const LiveViewSubject& subject, uint32_t frame, uint16_t version);

// Sony bodies that stream their focus frame give it in 2580 x 1900 coordinates with
// 645 x 475 pictures; the others 640 x 428 pictures, their focus point in the property table
// in the picture's coordinates.
constexpr int kSonyTrackedPictureWidth = 645, kSonyTrackedPictureHeight = 475;
constexpr uint32_t kSonyTrackedFrameWidth = 2580, kSonyTrackedFrameHeight = 1900;
constexpr int kSonyPictureWidth = 640, kSonyPictureHeight = 428;
// The camera header in front of a Sony frame's JPEG: its level angle (u16 at 1036) and the
// four focus fields lie in it.
constexpr size_t kSonyLiveViewHeaderBytes = 1200;
constexpr size_t kSonyLevelAngleAt = 1036;

// The demo's picture of a frame (the sun where liveViewSubjectAt says) at any size,
// labelled "LIVE <label>".
Bytes liveViewPicture(const char* label, uint32_t frame, int width, int height);

// A Sony focus frame: its centre and size.
struct SonyLiveViewFocus {
  uint16_t x = 0, y = 0, width = 0, height = 0;
};
// A Sony live-view frame: the header (little-endian; the level angle in whole degrees, the
// focus fields x, y, height, width 4 bytes apart from byte 581 for model indexes 176, 182
// and 183, from 1093 for the others), then the JPEG.
Bytes sonyLiveViewFrame(const Bytes& jpeg, uint8_t modelIndex, const SonyLiveViewFocus& focus,
                        uint16_t levelAngle = 0);

class LiveViewScene {
 public:
  // Encodes the ring (a few milliseconds a picture), labelled with the maker's name.
  explicit LiveViewScene(LiveViewVendor vendor);

  LiveViewVendor vendor() const { return vendor_; }
  const Bytes& jpeg(uint32_t frame) const { return ring_[frame % ring_.size()]; }
  // The whole message of a frame, header included; the transaction id goes into the PTP
  // container (Canon and Nikon).
  Bytes message(uint32_t frame, uint32_t transactionId) const;

 private:
  LiveViewVendor vendor_;
  std::vector<Bytes> ring_;
};

}  // namespace devsim
