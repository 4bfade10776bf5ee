#include "share/share_comms.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <algorithm>
#include <memory>

#include "model/connection_status.h"
#include "platform/dispatch.h"
#include "platform/worker_threads.h"
#include "ptp/camera/ptp_session.h"
#include "ptp/link/link.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/link/mailbox.h"
#include "share/share_events.h"
#include "share/share_photo_count.h"

static_assert(kShareStatusLost == ConnectionStatusDisconnected);
static_assert(kShareStatusStartFailed == ConnectionStatusStartFailed);

namespace {

constexpr std::chrono::milliseconds kGuiWaitSlice{5};

// A bounded wait; on the GUI thread it keeps serving the hops the session's threads make
// to it, or a stop there would wait for a thread that waits for it.
bool waitServingHops(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const std::function<bool()>& done,
                     std::chrono::steady_clock::time_point deadline) {
  if (!Dispatch::isMainThread()) return cv.wait_until(lock, deadline, done);
  while (!done()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    cv.wait_until(lock, std::min(deadline, now + kGuiWaitSlice), done);
    if (done()) break;
    lock.unlock();
    Dispatch::drainMainSync();
    lock.lock();
  }
  return true;
}

// The session ends with the application object: its threads and queues never outlive a
// quit (the stop waits a bounded time, also for an ended session's queue still draining).
void stopAtQuit() { ShareComms::instance().quit(); }

void watchApplication() {
  static std::mutex mutex;
  static QCoreApplication* watched = nullptr;
  std::lock_guard lock(mutex);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app == watched) return;
  watched = app;
  qAddPostRoutine(stopAtQuit);
}

}  // namespace

// The unsolicited loop that takes a message is the current session's: an ended one's loop
// is done before the next session begins.
void shareCommsPostOobMessage() { postIncomingOobMessage(currentShareSession()); }

ShareComms& ShareComms::instance() {
  // Never destroyed: the session's threads may still be ending while the process exits.
  static ShareComms* comms = new ShareComms;
  return *comms;
}

ShareComms::ShareComms()
    : mSession([this] {
        ShareSessionHooks hooks;
        hooks.incomingOob = shareCommsPostOobMessage;
        hooks.makeMessageHandler = [this] {
          auto decoder = std::make_shared<ShareDecoder>();
          // What this session's queue posts is told apart from what an earlier one, still
          // draining, posts meanwhile.
          decoder->setSession(beginShareSession());
          return [this, decoder](ByteBuffer& message) { handleUnsolicitedMessage(message, *decoder); };
        };
        // Only the current session reports: an ended one posts nothing more.
        hooks.status = [](int status) {
          postConnectionStatus({static_cast<ConnectionStatus>(status), currentShareSession()});
        };
        hooks.clientName = [] { return localComputerName().toStdString(); };
        // A GUI thread that stops the session keeps serving hops made to it meanwhile.
        hooks.wait = waitServingHops;
        // The quit's waits take what is left of the end's one bound.
        hooks.endLeft = [] { return WorkerThreads::endTimeLeft(); };
        hooks.queueLabel = kPtpQueueLabel;
        return hooks;
      }()) {
  camInit(shareSendPtp, [](ByteBuffer& container, void*, uint32_t*) { return shareReceivePtp(container); },
          linkLockRequests, nullptr);
}

QString ShareComms::localComputerName() { return QSysInfo::machineHostName(); }

bool ShareComms::start() {
  watchApplication();
  forgetClientCanSave();
  return mSession.start();
}

uint16_t ShareComms::sendClientName() { return shareSendClientName(localComputerName().toStdString().c_str()); }

void ShareComms::killConnection() { mSession.kill(); }

void ShareComms::stop() { mSession.stop(); }

void ShareComms::runQuit() {
  if (const size_t dropped = mSession.quit())
    qWarning("share: quit while an ended session still stored; %zu of its messages were not stored", dropped);
  {
    std::lock_guard lock(mQuitMutex);
    mQuitRunning = false;
  }
  mQuitDone.notify_all();
}

void ShareComms::beginQuit() {
  {
    std::lock_guard lock(mQuitMutex);
    if (mQuitRunning) return;
    mQuitRunning = true;
  }
  // Nothing more is wanted from the device: its link closes now, whoever waits after.
  mSession.kill();
  // The waits for a session stuck in a folder that does not answer never hold the thread
  // that asked (a window's button); the end waits for this worker as for any.
  if (!WorkerThreads::start([this] { runQuit(); })) runQuit();
}

void ShareComms::quit() {
  // A session's own thread cannot wait for its session: the link closes, the rest ends by itself.
  if (ShareSession::onSessionThread()) return mSession.kill();
  beginQuit();
  std::unique_lock lock(mQuitMutex);
  const auto deadline = std::chrono::steady_clock::now() + WorkerThreads::endTimeLeft();
  if (!waitServingHops(lock, mQuitDone, [this] { return !mQuitRunning; }, deadline))
    qWarning("share: the session has not ended within the end's bound");
}

bool ShareComms::hasPtpQueue() const { return mSession.running(); }

bool ShareComms::ended() const {
  {
    std::lock_guard lock(mQuitMutex);
    if (mQuitRunning) return false;  // its worker holds the session while it waits
  }
  return mSession.ended();
}

namespace {

ShareSession::MessageCounter photoCounter() {
  return [] { return std::function<bool(const ByteBuffer&)>(SharePhotoCounter()); };
}

}  // namespace

// The decoder's counts are read with the save queue's held: a photo being handed from one
// to the other is counted in one of them only.
size_t ShareComms::photosToSave() const {
  return cacheWithSaveCounts([this](const CacheSaveCounts& c) { return mSession.undecoded(photoCounter()) + c.pending; });
}

size_t ShareComms::photosToDecode() const { return mSession.undecoded(photoCounter()); }

size_t ShareComms::photosToLoseNow() const {
  return cacheWithSaveCounts(
      [this](const CacheSaveCounts& c) { return mSession.undecoded(photoCounter()) + c.waiting + c.held; });
}

size_t ShareComms::photosLostAsTheyCome() const {
  return cacheWithSaveCounts(
      [this](const CacheSaveCounts& c) { return mSession.undecoded(photoCounter()) + c.givenUpAsTheyCame; });
}

size_t ShareComms::giveUpPhotos() {
  // The saves end first, with the held ones in the same step: a photo decoded from now on
  // is given up as it is queued, and one refused meanwhile is not given up twice.
  const size_t saves = cacheEndSavesGivingUpHeld();
  return saves + mSession.abandonQueued(photoCounter());
}

void ShareComms::setMessageTap(std::function<void(const ByteBuffer&)> tap) {
  std::lock_guard lock(mTapMutex);
  mTap = std::move(tap);
}

void ShareComms::handleUnsolicitedMessage(ByteBuffer& message, ShareDecoder& decoder) {
  std::function<void(const ByteBuffer&)> tap;
  {
    std::lock_guard lock(mTapMutex);
    tap = mTap;
  }
  if (tap) tap(message);
  decoder.handleFrame(std::span<const uint8_t>(message.data(), message.size()));
  postMessageHandled(decoder.session());
}
