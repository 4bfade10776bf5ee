/*
 * Turns Nikon live-view replies into one record: a fixed-size head in a common little-endian
 * layout, followed by the JPEG bytes. For 0x9203 replies the layout is chosen by the current model
 * index, either a fixed camera header size or sizes the reply carries itself. For 0x9428 replies
 * the head is built field by field from blocks placed by the reply's version. Every built frame's
 * head is copied under the module's head mutex, and the info, orientation and AF readers work from
 * that copy. nikonReadLiveViewHead parses the same way but keeps nothing and also checks that the
 * JPEG starts where the head says.
 */
#include "ptp/vendors/nikon/nikon_liveview.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "ptp/base/byte_reader.h"
#include "ptp/base/bytes.h"
#include "ptp/base/camera_vendor.h"
#include "ptp/base/ptp_codes.h"
#include "ptp/protocol/device_info.h"

namespace {

// The camera header is copied to head offset 8, so at most 380 bytes end the copy at byte 388 of
// the head.
constexpr size_t kCameraHeaderCopy = 380;

bool modelIn(uint8_t model, std::initializer_list<uint8_t> list) {
  return std::find(list.begin(), list.end(), model) != list.end();
}

// The camera's big-endian fields of the header copy turned little-endian in place.
void headToLittleEndian(uint8_t* head) {
  // Offsets are into the head, where the camera header begins at 8: head offset 8 holds the camera
  // header's first byte.
  for (size_t off = 8; off < 32; off += 2) bytesPutU16(head + off, bytesGetU16BE(head + off));
  for (size_t off : {32u, 36u}) bytesPutU32(head + off, bytesGetU32BE(head + off));
  for (size_t off : {44u, 46u}) bytesPutU16(head + off, bytesGetU16BE(head + off));
  for (size_t off : {52u, 56u, 60u}) bytesPutU32(head + off, bytesGetU16BE(head + off));
  bytesPutU32(head + 64, bytesGetU32BE(head + 64));
}

// Camera header size of a 0x9203 reply; nullopt for the models whose replies carry it.
std::optional<uint32_t> fixedHeaderSize(uint8_t model) {
  // Models not listed return nullopt, and the caller then reads the header size from the reply
  // through selfSizedHead.
  if (modelIn(model, {192, 199, 203})) return 128;
  if (modelIn(model, {193, 194, 196, 200})) return 384;
  if (modelIn(model, {195, 198, 201, 202, 204})) return 64;
  return std::nullopt;
}

// Copied under headMutex so nikonGetLiveViewInfo never returns a head half overwritten by a newer
// frame.
void keepHead(const uint8_t* head) {
  NikonModuleState& s = nikonState();
  std::lock_guard lock(s.headMutex);
  std::memcpy(s.lastFrameHead.data(), head, kNikonFrameHeadBytes);
}

// The record is the head followed directly by the JPEG, and this head becomes the last frame's.
void buildFrame(const uint8_t* head, const uint8_t* jpeg, size_t jpegLength, std::vector<uint8_t>& frame) {
  frame.assign(head, head + kNikonFrameHeadBytes);
  frame.insert(frame.end(), jpeg, jpeg + jpegLength);
  keepHead(head);
}

// A reply that begins with its own big-endian header size and JPEG length: the head, and
// where the JPEG lies. Nothing when the reply is too short for what it claims.
bool selfSizedHead(const uint8_t* reply, size_t length, uint8_t* head, size_t& jpegStart, size_t& jpegLength) {
  ByteReader in(reply, length);
  auto size = in.u32be(0), jpeg = in.u32be(4);
  // length is at least 8 once both reads succeed, so length - 8 cannot wrap. For example, with
  // length 1000 and size 120, the JPEG starts at 128 and may claim at most 872 bytes.
  if (!size || !jpeg || *size > length - 8) return false;
  jpegStart = 8 + static_cast<size_t>(*size);
  if (*jpeg > length - jpegStart) return false;
  jpegLength = *jpeg;
  // The head's first field holds the head's own size, so in the record the JPEG follows right
  // after the head.
  bytesPutU32(head, static_cast<uint32_t>(kNikonFrameHeadBytes));
  bytesPutU32(head + kNikonHeadJpegLength, static_cast<uint32_t>(jpegLength));
  std::memcpy(head + 8, reply + 8, std::min<size_t>(*size, kCameraHeaderCopy));
  headToLittleEndian(head);
  return true;
}

// The head of a 0x9428 reply from its big-endian fields, the blocks placed by its version;
// the JPEG lies at the head size. Nothing when a field lies outside the reply.
bool exHead(const uint8_t* reply, size_t length, uint8_t* head) {
  ByteReader in(reply, length);
  const auto version = in.u16be(0);
  if (!version) return false;
  // An unknown version gets block 0, so the block fields are then read from the start of the
  // reply.
  const size_t block = *version == 1 ? 384 : *version == 2 ? 820 : 0;
  const auto headSize = in.u32be(8), jpegClaim = in.u32be(12);
  // headSize is kept at or below length, which keeps the subtraction below from wrapping.
  if (!headSize || !jpegClaim || *headSize > length) return false;
  // Every field read below must lie inside the reply.
  if (!in.has(0, 56) || !in.has(block, 30) || (*version == 1 && !in.has(384, 4)) || (*version == 2 && !in.has(816, 4)))
    return false;

  // The claimed JPEG length is cut to what follows the header. For example, length 50000, headSize
  // 1024 and claim 60000 give 48976.
  const uint32_t jpegLength = std::min<uint32_t>(*jpegClaim, static_cast<uint32_t>(length - *headSize));
  // Offset 0 keeps the reply's own header size; the Ex parser and nikonReadLiveViewHead use it as
  // the JPEG's start in the reply.
  bytesPutU32(head, *headSize);
  bytesPutU32(head + 4, jpegLength);
  auto u16 = [&](size_t off) { return bytesGetU16BE(reply + off); };
  bytesPutU16(head + 12, u16(16));
  bytesPutU16(head + 14, u16(18));
  bytesPutU16(head + 16, u16(20));
  bytesPutU16(head + 18, u16(22));
  bytesPutU16(head + 20, u16(24));
  bytesPutU16(head + 22, u16(26));
  bytesPutU16(head + 8, u16(28));
  bytesPutU16(head + 10, u16(30));
  head[49] = reply[40];
  head[38] = reply[41];
  head[48] = reply[42];
  head[71] = reply[44];
  bytesPutU16(head + 24, u16(48));
  bytesPutU16(head + 26, u16(50));
  bytesPutU16(head + 28, u16(52));
  bytesPutU16(head + 30, u16(54));
  // Only versions 1 and 2 fill head offset 64; any other version leaves it zero.
  if (*version == 1) bytesPutU32(head + 64, bytesGetU32BE(reply + 384));
  else if (*version == 2) bytesPutU32(head + 64, bytesGetU32BE(reply + 816));
  std::memcpy(head + 352, reply + block + 4, 4);
  head[68] = reply[block + 8];
  bytesPutU16(head + 46, u16(block + 16));
  head[360] = reply[block + 18];
  head[kNikonHeadRotation] = reply[block + 19];
  bytesPutU32(head + 52, u16(block + 20));
  bytesPutU32(head + 56, u16(block + 24));
  bytesPutU32(head + 60, u16(block + 28));
  return true;
}

// Checks at <= length first so the subtraction cannot wrap, then looks for the FF D8 start marker.
bool jpegStartsAt(const uint8_t* reply, size_t length, size_t at) {
  return at <= length && length - at >= 2 && reply[at] == 0xFF && reply[at + 1] == 0xD8;
}

}  // namespace

PtpResponseCode nikonParseLiveViewFrame(uint16_t opcode, const uint8_t* reply, size_t length,
                                        std::vector<uint8_t>& frame) {
  frame.clear();
  // The frame is cleared first, so every failure returns with an empty frame.
  if (!reply || length == 0) return ERROR_INVALID_INPUT;
  if (opcode == PTP_OC_NIKON_GetLiveViewImageEx) return nikonParseLiveViewFrameEx(reply, length, frame);
  if (length > kNikonMaxFrameReply) return ERROR_TOO_LARGE;

  const uint8_t model = camModelIndex();
  uint8_t head[kNikonFrameHeadBytes] = {};
  size_t jpegStart = 0, jpegLength = 0;
  if (auto fixed = fixedHeaderSize(model)) {
    const uint32_t cameraHeader = *fixed;
    // With a fixed header, everything after it is taken as JPEG. The head-size field adds the 8
    // leading bytes, so a 128-byte header gives 136.
    if (length < cameraHeader) return ERROR_TOO_LARGE;
    jpegStart = cameraHeader;
    jpegLength = length - cameraHeader;
    bytesPutU32(head, cameraHeader + 8);
    bytesPutU32(head + kNikonHeadJpegLength, static_cast<uint32_t>(jpegLength));
    std::memcpy(head + 8, reply, std::min<size_t>(cameraHeader, kCameraHeaderCopy));
    headToLittleEndian(head);
  } else if (!selfSizedHead(reply, length, head, jpegStart, jpegLength)) {
    return ERROR_TOO_LARGE;
  }
  // These are per-model overrides of head bytes 68 and 352, written after the copy and the
  // byte-order swap.
  if (modelIn(model, {192, 195, 198, 199, 201, 202, 203, 204})) head[68] = 0;
  if (!modelIn(model, {196, 200})) bytesPutU32(head + 352, 0xFFFFFFFF);
  buildFrame(head, reply + jpegStart, jpegLength, frame);
  return PTP_RC_OK;
}

PtpResponseCode nikonParseLiveViewFrameEx(const uint8_t* reply, size_t length, std::vector<uint8_t>& frame) {
  frame.clear();
  if (!reply || length == 0) return ERROR_INVALID_INPUT;
  if (length > kNikonMaxFrameReply) return ERROR_TOO_LARGE;
  uint8_t head[kNikonFrameHeadBytes] = {};
  if (!exHead(reply, length, head)) return ERROR_TOO_LARGE;
  // The JPEG starts in the reply at the reply's header size, which exHead stored at head offset 0,
  // and runs for the clipped length.
  buildFrame(head, reply + bytesGetU32(head), bytesGetU32(head + kNikonHeadJpegLength), frame);
  return PTP_RC_OK;
}

bool nikonReadLiveViewHead(uint16_t opcode, const uint8_t* reply, size_t length,
                           std::array<uint8_t, kNikonFrameHeadBytes>& head) {
  // The head is zeroed up front, so every early false return leaves it zeroed.
  head.fill(0);
  if (!reply || length == 0 || length > kNikonMaxFrameReply) return false;
  size_t jpegStart = 0, jpegLength = 0;
  if (opcode == PTP_OC_NIKON_GetLiveViewImageEx) {
    // Versions 1 and 2 say where their blocks lie; another version's layout is not known.
    const auto version = ByteReader(reply, length).u16be(0);
    // The version check is needed here because exHead itself accepts any version and falls back to
    // block 0.
    if (!version || (*version != 1 && *version != 2) || !exHead(reply, length, head.data())) return false;
    jpegStart = bytesGetU32(head.data());
  } else if (opcode == PTP_OC_NIKON_GetLiveViewImage) {
    // The bodies whose replies carry their own lengths; a fixed header's size only the
    // model gives.
    if (!selfSizedHead(reply, length, head.data(), jpegStart, jpegLength)) return false;
    bytesPutU32(head.data() + 352, 0xFFFFFFFF);
  } else {
    return false;
  }
  // The lengths are the reply's own only when its picture starts where they put it.
  if (!jpegStartsAt(reply, length, jpegStart)) {
    // The parsers have already written into the head, so it is zeroed again to keep the
    // false-means-zeroed rule.
    head.fill(0);
    return false;
  }
  return true;
}

uint16_t nikonLiveViewOpcode() {
  // The choice follows the operations the connected device lists.
  return ptpOperationListed(PTP_OC_NIKON_GetLiveViewImageEx) ? PTP_OC_NIKON_GetLiveViewImageEx
                                                             : PTP_OC_NIKON_GetLiveViewImage;
}

std::array<uint8_t, kNikonFrameHeadBytes> nikonGetLiveViewInfo() {
  NikonModuleState& s = nikonState();
  std::lock_guard lock(s.headMutex);
  return s.lastFrameHead;
}

uint8_t nikonRotationToOrientation(uint8_t rotation) {
  static constexpr uint8_t kOrientation[4] = {1, 7, 6, 3};
  // Each rotation value indexes the table, so rotation 2 gives orientation 6.
  return rotation < 4 ? kOrientation[rotation] : 1;
}

uint8_t nikonGetLiveViewOrientation() { return nikonRotationToOrientation(nikonGetLiveViewInfo()[kNikonHeadRotation]); }

bool nikonAfPointFor(float x, float y, uint32_t& px, uint32_t& py) {
  const auto head = nikonGetLiveViewInfo();
  // Width and height are little-endian 16-bit fields of a copied head, so a newer frame cannot
  // change them mid-read.
  const uint32_t width = head[kNikonHeadWidth] | head[kNikonHeadWidth + 1] << 8;
  const uint32_t height = head[kNikonHeadHeight] | head[kNikonHeadHeight + 1] << 8;
  // A position outside the frame (or not a number) is no point in it.
  if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)) return false;
  // The result is truncated toward zero. For example, x 0.5 with width 640 gives 320, and x 1.0
  // gives the width itself.
  px = static_cast<uint32_t>(static_cast<float>(width) * x);
  py = static_cast<uint32_t>(static_cast<float>(height) * y);
  return true;
}
