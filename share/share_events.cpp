/*
 * Turns each share event into a notification and back: eventObject() packs an event into the
 * notification's object, the session rides in the userInfo under one key only when it is not 0,
 * and each eventFrom() rebuilds the event or returns nullopt when the object does not fit. A
 * global counter hands out session serials, and the last client-can-save value is kept for readers
 * that look later. Image and thumbnail posts of a session first post a ShareObjectStoredEvent.
 * Between holdShareShots() and takeHeldShareShots() they are kept in a bounded queue instead of
 * being posted.
 */
#include "share/share_events.h"

#include <atomic>
#include <deque>
#include <iterator>
#include <mutex>

#include <QLoggingCategory>
#include <QVariantMap>
#include <QtGlobal>

#include <chrono>
#include <cstring>
#include <string>

namespace {

const QString kLiveViewData = QStringLiteral("data");
const QString kLiveViewCamera = QStringLiteral("camera");
const QString kLiveViewAfRecord = QStringLiteral("afRecord");
// Left out of the userInfo for session 0, so a notification without it reads back as session 0,
// since an invalid QVariant converts to 0.
const QString kSessionKey = QStringLiteral("session");

// Info and above by default, so the per-post debug line in postShot() stays off unless the
// category is enabled.
Q_LOGGING_CATEGORY(lcSharePosts, "korvalume.share", QtInfoMsg)

uint64_t sessionOf(const Notification& n) { return n.userInfo.value(kSessionKey).toULongLong(); }

// An empty pointer makes the whole event unreadable, so eventFrom() gives nullopt rather than an
// event without an image.
std::optional<std::shared_ptr<PtpImageData>> imageOf(const Notification& n) {
  auto image = n.objectAs<std::shared_ptr<PtpImageData>>();
  if (!image) return std::nullopt;  // nothing to show: observers never see a null image
  return image;
}

}  // namespace

QVariant eventObject(const ConnectionStatusEvent& event) { return QVariant(int(event.status)); }

// The status travels as its int value; a notification whose object was never set cannot be read
// back.
std::optional<ConnectionStatusEvent> eventFrom(const Notification& n, std::type_identity<ConnectionStatusEvent>) {
  if (!n.object.isValid()) return std::nullopt;
  return ConnectionStatusEvent{static_cast<ConnectionStatus>(n.object.toInt()), sessionOf(n)};
}

QVariant eventObject(const ImageDataEvent& event) { return QVariant::fromValue(event.image); }

std::optional<ImageDataEvent> eventFrom(const Notification& n, std::type_identity<ImageDataEvent>) {
  if (auto image = imageOf(n)) return ImageDataEvent{std::move(*image), sessionOf(n)};
  return std::nullopt;
}

QVariant eventObject(const ShareThumbnailDownloadedEvent& event) { return QVariant::fromValue(event.image); }

std::optional<ShareThumbnailDownloadedEvent> eventFrom(const Notification& n,
                                                       std::type_identity<ShareThumbnailDownloadedEvent>) {
  if (auto image = imageOf(n)) return ShareThumbnailDownloadedEvent{std::move(*image), sessionOf(n)};
  return std::nullopt;
}

// The afRecord key is present only when there is a focus record, and reads back as an empty byte
// array when absent.
QVariant eventObject(const LiveViewImageEvent& event) {
  QVariantMap map{{kLiveViewData, event.data}, {kLiveViewCamera, int(event.camera)}};
  if (!event.afRecord.isEmpty()) map.insert(kLiveViewAfRecord, event.afRecord);
  return map;
}

// Only the data key is required: a missing camera reads as 0, and a missing afRecord reads as
// empty.
std::optional<LiveViewImageEvent> eventFrom(const Notification& n, std::type_identity<LiveViewImageEvent>) {
  const QVariantMap map = n.objectAs<QVariantMap>();
  if (!map.contains(kLiveViewData)) return std::nullopt;
  // The camera code is a byte; whatever the number holds above it is not looked at.
  return LiveViewImageEvent{map.value(kLiveViewData).toByteArray(),
                            static_cast<uint8_t>(map.value(kLiveViewCamera).toInt() & 0xFF),
                            map.value(kLiveViewAfRecord).toByteArray(), sessionOf(n)};
}

QVariant eventObject(const ClientCanSaveUpdatedEvent& event) { return QVariant(event.canSave); }

std::optional<ClientCanSaveUpdatedEvent> eventFrom(const Notification& n,
                                                   std::type_identity<ClientCanSaveUpdatedEvent>) {
  if (!n.object.isValid()) return std::nullopt;
  return ClientCanSaveUpdatedEvent{n.object.toBool(), sessionOf(n)};
}

QVariant eventObject(const IncomingOobMessageEvent&) { return QVariant(); }
QVariant eventObject(const MessageHandledEvent&) { return QVariant(); }
// These two events carry nothing but the session, so any notification of their name reads back,
// with session 0 when the key is missing.
std::optional<IncomingOobMessageEvent> eventFrom(const Notification& n, std::type_identity<IncomingOobMessageEvent>) {
  return IncomingOobMessageEvent{sessionOf(n)};
}
std::optional<MessageHandledEvent> eventFrom(const Notification& n, std::type_identity<MessageHandledEvent>) {
  return MessageHandledEvent{sessionOf(n)};
}

namespace {
// Used for the events that are never held and need no stored-record post; image and thumbnail
// posts go through postShot() instead.
template <class Event>
void postWithSession(const Event& event) {
  QVariantMap info;
  if (event.session != 0) info.insert(kSessionKey, QVariant::fromValue<qulonglong>(event.session));
  NotificationCenter::defaultCenter().post(QString::fromLatin1(Event::kName), eventObject(event), info);
}
}  // namespace

void postConnectionStatus(const ConnectionStatusEvent& event) { postWithSession(event); }
void postLiveViewImage(const LiveViewImageEvent& event) { postWithSession(event); }
void postIncomingOobMessage(uint64_t session) { postWithSession(IncomingOobMessageEvent{session}); }
void postMessageHandled(uint64_t session) { postWithSession(MessageHandledEvent{session}); }

// The whole event rides in the object; any other kind of object gives nullopt.
QVariant eventObject(const RatingUpdatedEvent& event) { return QVariant::fromValue(event); }

std::optional<RatingUpdatedEvent> eventFrom(const Notification& n, std::type_identity<RatingUpdatedEvent>) {
  if (!n.object.canConvert<RatingUpdatedEvent>()) return std::nullopt;
  return n.object.value<RatingUpdatedEvent>();
}

QVariant eventObject(const ShareObjectStoredEvent& event) { return QVariant::fromValue(event); }

std::optional<ShareObjectStoredEvent> eventFrom(const Notification& n, std::type_identity<ShareObjectStoredEvent>) {
  if (!n.object.canConvert<ShareObjectStoredEvent>()) return std::nullopt;
  return n.object.value<ShareObjectStoredEvent>();
}

namespace {
std::atomic<uint64_t> gShareSession{0};
}  // namespace

// Pre-increment from 0 makes the first serial 1, which keeps 0 free to mean no session.
uint64_t beginShareSession() { return ++gShareSession; }
uint64_t currentShareSession() { return gShareSession.load(); }

namespace {
// -1: nothing posted in this session; else 0 or 1.
std::atomic<int> gLatestCanSave{-1};
}  // namespace

void postClientCanSaveUpdated(const ClientCanSaveUpdatedEvent& event) {
  // Set before the post, so latestClientCanSave() already gives the new value while the
  // notification goes out.
  gLatestCanSave = event.canSave ? 1 : 0;
  postWithSession(event);
}

std::optional<bool> latestClientCanSave() {
  const int v = gLatestCanSave.load();
  if (v < 0) return std::nullopt;
  return v == 1;
}

// Until the next post, latestClientCanSave() gives nullopt again.
void forgetClientCanSave() { gLatestCanSave = -1; }

namespace {
// One process-wide hold behind its mutex; bytes is kept equal to the sum of shotBytes() over
// shots.
struct ShotHold {
  std::mutex mutex;
  bool holding = false;
  uint64_t from = 0;  // the first session whose shots are held
  std::deque<HeldShareShot> shots;
  size_t bytes = 0;
};
size_t shotBytes(const HeldShareShot& shot) {
  // A shot without an image counts as 0 bytes.
  return std::visit([](const auto& event) { return event.image ? size_t(event.image->getImageData().size()) : 0; },
                    shot);
}
ShotHold& shotHold() {
  static ShotHold hold;
  return hold;
}
uint64_t sessionOf(const HeldShareShot& shot) {
  return std::visit([](const auto& event) { return event.session; }, shot);
}
// True when the event was kept rather than to be posted.
bool held(HeldShareShot shot) {
  ShotHold& hold = shotHold();
  std::lock_guard lock(hold.mutex);
  // Sessions below from are posted as usual, and so is every shot while nothing is holding.
  if (!hold.holding || sessionOf(shot) < hold.from) return false;
  const size_t bytes = shotBytes(shot);
  // The oldest shots are dropped until the new one fits both bounds. With kHeldShareShotsMax shots
  // queued, one is dropped and then the new one is pushed. A single shot above the byte bound
  // still stays once the queue is empty.
  while (!hold.shots.empty() &&
         (hold.shots.size() >= kHeldShareShotsMax || hold.bytes + bytes > kHeldShareShotsMaxBytes)) {
    qWarning("share: too many shots before the window observes; the oldest reaches only the cache");
    hold.bytes -= shotBytes(hold.shots.front());
    hold.shots.pop_front();
  }
  hold.shots.push_back(std::move(shot));
  hold.bytes += bytes;
  return true;
}
}  // namespace

void holdShareShots() {
  ShotHold& hold = shotHold();
  std::lock_guard lock(hold.mutex);
  hold.holding = true;
  // The next serial: the session running now keeps posting, and only those begun later are held.
  // With current session 4, from is 5. Shots held earlier are discarded.
  hold.from = currentShareSession() + 1;
  hold.shots.clear();
  hold.bytes = 0;
}

std::vector<HeldShareShot> takeHeldShareShots() {
  ShotHold& hold = shotHold();
  std::lock_guard lock(hold.mutex);
  // From here on posts go out at once; the held shots are handed over oldest first.
  hold.holding = false;
  std::vector<HeldShareShot> shots(std::make_move_iterator(hold.shots.begin()),
                                   std::make_move_iterator(hold.shots.end()));
  hold.shots.clear();
  hold.bytes = 0;
  return shots;
}

namespace {

// A session's post: told to the session record, logged, then held or posted with its
// session in the userInfo.
template <class Event>
void postShot(const Event& event, bool whole) {
  // Only a session's image with an object record is told as stored, and it is told even when the
  // shot itself is then held.
  if (event.session != 0 && event.image && event.image->getObjectInfo()) {
    const PtpObjectInfoStruct& record = *event.image->getObjectInfo()->origObjectInfo();
    // The clock is read only when debug output of the category is on.
    if (lcSharePosts().isDebugEnabled()) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
      qCDebug(lcSharePosts, "share: posted %s %u \"%s\" of session %llu at %lld ms (steady clock)",
              whole ? "image" : "thumbnail", record.objectId,
              std::string(record.fileName, strnlen(record.fileName, sizeof record.fileName)).c_str(),
              static_cast<unsigned long long>(event.session), static_cast<long long>(ms));
    }
    postEvent(ShareObjectStoredEvent{event.session, record, whole});
  }
  if (held(event)) return;
  QVariantMap info;
  if (event.session != 0) info.insert(kSessionKey, QVariant::fromValue<qulonglong>(event.session));
  NotificationCenter::defaultCenter().post(QString::fromLatin1(Event::kName), eventObject(event), info);
}

}  // namespace

void postImageData(const ImageDataEvent& event) { postShot(event, true); }

void postShareThumbnailDownloaded(const ShareThumbnailDownloadedEvent& event) { postShot(event, false); }
