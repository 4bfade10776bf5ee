#pragma once
// The client side of one share session with the device, once per process: it binds the
// camera library to the link, runs the session's reader, unsolicited loop and heartbeat
// watchdog, and hands every message the device sends unasked to its serial queue.
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "ptp/base/bytes.h"
#include "ptp/base/object_info.h"
#include "ptp/link/share_session.h"
#include "share/share_decoder.h"

class ShareComms {
 public:
  // Label of the serial decoding queue.
  static constexpr const char* kPtpQueueLabel = "com.korvalume.ptp.bgqueue";

  static ShareComms& instance();

  // On the connect run's thread, with the link open and the share mode set. Posts
  // ConnectionStatusStartFailed and returns false when the device answers no heartbeat.
  bool start();
  // The computer's name as this client's name on the device; the result is not looked at.
  uint16_t sendClientName();
  // Ends the session without waiting (any thread, also from a notification handler): the
  // link closes and the session's end posts ConnectionStatusDisconnected.
  void killConnection();
  // killConnection(), then waits (bounded) for the session's threads and for the queues of
  // ended sessions still draining, unless called on one of them.
  void stop();
  // True while the unsolicited loop and its queue exist.
  bool hasPtpQueue() const;
  // The application's end: stop(), then what an ended session's queue has not begun by
  // then is given up (with a warning), so that no queue outlives the quit. Runs as
  // beginQuit() and waits for it (serving hops on the GUI thread), at most for what is
  // left of the end's bound.
  void quit();
  // The same without waiting (any thread): the link closes now, and the waits for the
  // session's threads run on a worker of their own, which the application's end waits
  // for. A quit already under way is not begun twice.
  void beginQuit();
  // Photos received whose save is not done yet: each message being decoded (as one,
  // whatever it carries), each photo still queued in this session's queue or an ended
  // one's (whole, in chunks or cut from a raw), and those waiting for the save folder or
  // being written.
  size_t photosToSave() const;
  // Photos in messages not decoded yet, each message being decoded counting as one (the
  // part of photosToSave() not yet queued for saving).
  size_t photosToDecode() const;
  // What giveUpPhotos() would give up now: photosToSave() but the one being written (which
  // is finished), with the photos the save folder refused that are held.
  size_t photosToLoseNow() const;
  // Once saving has ended: the photos given up as they came, with those still to decode
  // (each given up as it comes), in one count.
  size_t photosLostAsTheyCome() const;
  // Gives up every photo not saved yet but the one being written: the queued messages,
  // the saves waiting, the held refused photos, and the photo of each message being
  // decoded as it comes. Returns how many were given up now (a message being decoded is
  // given up after: photosLostAsTheyCome() counts it). Nothing given up is tried again.
  size_t giveUpPhotos();
  // No session running, and no ended session's queue still draining.
  bool ended() const;

  // Test hook: sees every unsolicited message on the serial queue before it is handled.
  void setMessageTap(std::function<void(const ByteBuffer& message)> tap);

  static QString localComputerName();

 private:
  ShareComms();
  ShareComms(const ShareComms&) = delete;
  ShareComms& operator=(const ShareComms&) = delete;

  // One unsolicited message, on its session's serial queue: decoded by kind with that
  // session's decoder, then postMessageHandled(), whatever the kind.
  void handleUnsolicitedMessage(ByteBuffer& message, ShareDecoder& decoder);

  // The session's end, run by beginQuit (on a worker, or here once the end stops workers).
  void runQuit();

  ShareSession mSession;
  // A quit under way, on its worker: quit() waits for it, and ended() is false meanwhile.
  mutable std::mutex mQuitMutex;
  std::condition_variable mQuitDone;
  bool mQuitRunning = false;
  std::mutex mTapMutex;
  std::function<void(const ByteBuffer&)> mTap;
  // The current object records and the chunk assembly live in a decoder of each session's
  // own, made at its start and used only by its queue: a queue that still drains after a
  // reconnect files what it holds under its own records, never the next session's.
};

// postIncomingOobMessage(): run by the mailbox for each
// unsolicited PTP message that is not a live-view frame.
void shareCommsPostOobMessage();
