#pragma once
// Decoding of the messages the device sends unasked: each becomes cache writes and a
// notification. Keeps the device's current object records and assembles objects that
// arrive in chunks. One decoder per session, one message at a time, on that session's
// serial queue; no locking.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "ptp/base/bytes.h"
#include "ptp/base/object_info.h"
#include "ptp/link/commands.h"

struct WatermarkSettings;

// Largest whole object a GetObject message may carry; larger ones are ignored.
constexpr uint32_t kShareWholeObjectMax = kDevGetObjectLimit;
// Largest object assembled from chunks. A record announcing more is refused before any
// chunk of it is kept.
constexpr uint64_t kSharePartialObjectMax = kDevMaxObjectBytes;

// Inner header sizes, by kind.
constexpr size_t kSharePtpHeaderBytes = 12;
constexpr size_t kShareControlHeaderBytes = 5;
constexpr size_t kShareControlResponseHeaderBytes = 7;
constexpr size_t kShareRelayHeaderBytes = 10;

// The payload of one inner message, checked against the bytes that arrived: its code
// (PTP operation, control opcode or relay code) and a view into the caller's message.
struct ShareInner {
  uint16_t code = 0;
  std::span<const uint8_t> payload;
};
// Each takes the inner message (the frame from its sixth byte on); nullopt when a header
// does not fit, or a length claims more than arrived or less than its own header.
std::optional<ShareInner> sharePtpInner(std::span<const uint8_t> inner);
std::optional<ShareInner> shareControlInner(std::span<const uint8_t> inner);
std::optional<ShareInner> shareControlResponseInner(std::span<const uint8_t> inner);
std::optional<ShareInner> shareRelayInner(std::span<const uint8_t> inner);

// Whether a link frame carries a whole photo that is saved once decoded (a GetObject reply,
// a JPEG cut from a raw).
bool shareMessageCarriesPhoto(const ByteBuffer& frame);
// Whether a refused save is told in the alert as it happens (off while the quit window lists them).
void shareTellFailedSaves(bool tell);

class PtpImageData;

struct ShareDecoderHooks {
  // A message for the user (default: an error alert).
  std::function<void(const QString& message)> showError;
  // New watermark settings (default: written to the standard user defaults, then
  // postUserDefaultsUpdated()).
  std::function<void(const WatermarkSettings& settings)> watermark;
  // A photo's save was refused; its bytes are held by the save queue (default: the one
  // failed-save alert, FailedSavesAlert::tell). Save worker's thread.
  std::function<void()> failedSave;
};

class ShareDecoder {
 public:
  ShareDecoder();
  explicit ShareDecoder(ShareDecoderHooks hooks);

  // One whole frame (5-byte header and inner message): decoded by kind. Kinds other than
  // 10, 12, 13 and 15, and messages that do not hold what their header claims, are
  // ignored.
  void handleFrame(std::span<const uint8_t> frame);

  void handlePtpMessage(std::span<const uint8_t> inner);
  void handleControlMessage(std::span<const uint8_t> inner);
  void handleControlResponseMessage(std::span<const uint8_t> inner);
  void handleRelayMessage(std::span<const uint8_t> inner);
  // A JPEG the device cut out of the current object.
  void handleExtractedImage(std::span<const uint8_t> jpeg);

  // The serial of the session this decoder belongs to, carried in the images it posts
  // (0, the default: none).
  void setSession(uint64_t session) { mSession = session; }
  uint64_t session() const { return mSession; }

  // Read-outs for tests.
  const PtpObjectInfoStruct& lastObjectInfo() const { return mLastPtpObjectInfo; }
  const PtpObjectInfoStruct& lastPartialObjectInfo() const { return mLastPartialPtpObjectInfo; }
  bool hasPartialObjectData() const { return mHasPartialObjectData; }
  qsizetype partialObjectLength() const { return mHasPartialObjectData ? mPartialObjectData.size() : 0; }
  const QString& lastSdFileName() const { return mLastSdFileName; }

 private:
  void objectChunk(std::span<const uint8_t> chunk, bool checkHandle);
  void thumbnail(std::span<const uint8_t> jpeg);
  void thumbnailByName(std::span<const uint8_t> payload);
  void wholeObject(std::span<const uint8_t> object);
  // Posts a whole image and queues its save.
  void postAndSave(std::shared_ptr<PtpImageData> image);
  void liveView(uint16_t code, std::span<const uint8_t> reply);
  void watermark(std::span<const uint8_t> payload);
  void clientCanSave(std::span<const uint8_t> payload);
  void objectInfo(std::span<const uint8_t> payload);
  void partialObjectInfo(std::span<const uint8_t> payload);
  void sdFileName(std::span<const uint8_t> payload);
  void dropPartialObject();
  // Reports a failed store of the record's files (the image stays on screen).
  void stored(bool ok, const PtpObjectInfoStruct& record);
  void reportOnce(bool& reported, const QString& message);

  ShareDecoderHooks mHooks;
  uint64_t mSession = 0;
  PtpObjectInfoStruct mLastPtpObjectInfo{};
  PtpObjectInfoStruct mLastPartialPtpObjectInfo{};
  // Cleared by a partial-object record that could not be used: chunks wait for the next.
  bool mPartialInfoUsable = true;
  QByteArray mPartialObjectData;
  bool mHasPartialObjectData = false;  // the buffer is absent between objects
  uint32_t mPartialObjectId = 0;
  QString mLastSdFileName;
  // A store that did not reach the disk, a thumbnail that could not be cut: told once in
  // the decoder's life, which is its session's.
  bool mStoreFailureReported = false;
  bool mThumbFailureReported = false;
};
