#pragma once
// The threads of one share session, without any window: the mailbox reader, the
// unsolicited loop with its serial decoding worker, and the heartbeat watchdog. One
// session at a time, on the connection that is open when it starts; an ended session's
// worker may still be decoding what it took, beside the next session.
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "ptp/base/bytes.h"
#include "ptp/base/response_codes.h"
#include "ptp/link/mailbox.h"

// Connection-status values the session reports (the windows' ConnectionStatus numbers).
constexpr int kShareStatusLost = 2;
constexpr int kShareStatusStartFailed = 3;

struct ShareSessionHooks {
  // An unsolicited PTP message other than a live-view frame was taken (loop thread,
  // before the message is queued for decoding).
  std::function<void()> incomingOob;
  // Every unsolicited message, one at a time in arrival order, on the session's serial
  // worker thread. Messages queued before the session ended are still handed on. While
  // it falls behind, a newer live-view frame replaces one still queued; past
  // maxQueuedBytes waiting, the session ends as a lost link.
  std::function<void(ByteBuffer& message)> message;
  // When set, makes the message handler of each new session in place of `message`, at its
  // start. Only that session's worker calls it, also after the session has ended, so what
  // it decodes with belongs to that session: a queue still draining after a reconnect
  // never shares it with the next one.
  std::function<std::function<void(ByteBuffer& message)>()> makeMessageHandler;
  size_t maxQueuedBytes = kShareMaxQueuedBytes;
  // kShareStatusStartFailed when the first heartbeat fails (caller's thread), and
  // kShareStatusLost once when a running session ends (loop or watchdog thread).
  std::function<void(int status)> status;
  // The name this client shows on the device.
  std::function<std::string()> clientName;
  // Waits on cv until done() holds or the deadline passes, lock held; returns done().
  // Lets a GUI thread that stops the session keep serving hops made to it meanwhile; a
  // plain wait when unset.
  std::function<bool(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                     const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)>
      wait;
  // At the application's end, what is left of the end's one bound: quit()'s waits take no
  // more than it. Unset: each takes sessionEndWait.
  std::function<std::chrono::milliseconds()> endLeft;
  // Label of the serial worker (its thread name is the label's tail).
  std::string queueLabel = "ptp.bgqueue";
};

class ShareSession {
 public:
  explicit ShareSession(ShareSessionHooks hooks);
  // Stops the session and waits a bounded time for its threads; one still inside a hook
  // then is let go.
  ~ShareSession();
  ShareSession(const ShareSession&) = delete;
  ShareSession& operator=(const ShareSession&) = delete;

  // Starts a session on the open link: reader, unsolicited loop, then the first heartbeat
  // on this thread; on success the client name and the watchdog follow on their own
  // thread. A session still running on an earlier connection is ended first and posts
  // nothing more: its reader and loop are waited for (bounded), while its queue goes on
  // decoding what it took, with its own handler, beside the new session until it has
  // drained; a later start or stop collects it. One running on this very connection is
  // kept (true). When the
  // first heartbeat fails: kShareStatusStartFailed, the session is ended, false.
  // Refused (false) on one of the session's own threads.
  bool start();
  // Ends the session without waiting: its watchdog stops and its connection is closed,
  // which ends the reader and then the loop (which reports the loss). Any thread.
  void kill();
  // kill(), then waits for the session's threads, at most timing().sessionEndWait, and as
  // long again for the queues of ended sessions still draining: one still going then is
  // collected by a later start or stop. On one of the session's own threads it does not
  // wait (the others end on their own).
  void stop();
  // The application's end: stop(), then a queue still draining gives up what it has not
  // begun and is waited for once more, for what is left of the end's bound (endLeft; at
  // most sessionEndWait without it); the waits of stop() take no more than that either.
  // One still inside a hook then is let go. Returns the messages given up.
  size_t quit();
  // Messages still to decode, of the running session and of ended ones still draining,
  // that `counts` takes, and each message being decoded now (any thread).
  size_t undecoded(const std::function<bool(const ByteBuffer&)>& counts) const;
  // The same with a counter of each session's own, made for it and shown its queued
  // messages in their order (a count may depend on the messages before).
  using MessageCounter = std::function<std::function<bool(const ByteBuffer&)>()>;
  size_t undecoded(const MessageCounter& makeCounter) const;
  // Gives up every message still queued, of the running session and of ended ones (those
  // it can reach without waiting for a start or stop under way); the ones being decoded
  // finish. Returns what `makeCounter`'s counters took of those given up.
  size_t abandonQueued(const MessageCounter& makeCounter);
  // No session running and none still draining (any thread but the session's own).
  bool ended() const;
  // True from a successful start until the unsolicited loop has ended.
  bool running() const;
  // Whether the calling thread is one of a session's own.
  static bool onSessionThread();
  // On a session's decoding worker, from inside its message hook: what the message in hand
  // brought has been handed on (a photo to the save queue), and undecoded() no longer
  // counts it. Elsewhere it does nothing.
  static void messageHandedOn();

 private:
  struct Run;
  std::shared_ptr<Run> current() const;
  static void kill(Run& run);
  // True when the run's threads ended within sessionEndWait and were joined; otherwise the
  // run is kept among the stragglers.
  bool join(const std::shared_ptr<Run>& run, bool collectReader, std::chrono::steady_clock::time_point deadline);
  // sessionEndWait from now, or less when the end's bound leaves less.
  std::chrono::steady_clock::time_point endWaitDeadline() const;
  // Waits (bounded) for an ended run's reader and loop and joins them; its worker and
  // watchdog are left to end, among the stragglers.
  void retire(const std::shared_ptr<Run>& run);
  // Joins the stragglers whose threads have ended by the deadline.
  void collectStragglers(std::chrono::steady_clock::time_point deadline);

  bool begin();
  // stop() with waits bounded by endWaitDeadline() (true) or sessionEndWait (false).
  void stop(bool atTheEnd);

  ShareSessionHooks hooks_;
  // Held by start and stop while they wait; recursive because a GUI-thread wait may run a
  // hop that stops the session again.
  mutable std::recursive_mutex lifecycle_;
  mutable std::mutex mutex_;
  std::shared_ptr<Run> run_;
  // Ended sessions with a thread still going: a queue still draining, or a hook that has
  // not returned (under lifecycle_).
  std::list<std::shared_ptr<Run>> stragglers_;
  // Their number, read by counts that never wait for a start or a stop under way.
  std::atomic<size_t> stragglerCount_{0};
  void countStragglers() { stragglerCount_ = stragglers_.size(); }
};
