// A reconnect while the ended session's queue is still decoding (a slow save folder holds
// its worker): the new session starts without waiting for that queue, which drains beside
// it with its own handler and reports nothing; a stop still collects both.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ptp/base/ptp_codes.h"
#include "ptp/link/share_session.h"
#include "tests/ptp/link/link_fixture.h"

using namespace std::chrono_literals;

namespace share_drain_test {

constexpr uint32_t kStuck = 0xBBBB;

devsim::Bytes tagOf(uint32_t tag) {
  devsim::Bytes b(8, 0);
  bytesPutU32(b.data(), tag);
  return b;
}

// What one session's handler was handed, and a door that keeps it inside the handler.
struct Decoding {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<uint32_t> tags;
  bool inside = false, open = false;

  void handle(uint32_t tag) {
    std::unique_lock lock(mutex);
    if (tag == kStuck) {
      inside = true;
      cv.notify_all();
      cv.wait(lock, [&] { return open; });
    }
    tags.push_back(tag);
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  std::vector<uint32_t> seen() {
    std::lock_guard lock(mutex);
    return tags;
  }
  bool stuck() {
    std::lock_guard lock(mutex);
    return inside && !open;
  }
};

class ShareSessionDrain : public LinkFixture {
 protected:
  void SetUp() override {
    // Long: a start that waits for the old queue is caught well before it gives up.
    timing().sessionEndWait = 120s;
    timing().heartbeatPeriod = std::chrono::hours(1);
    connect();
    session = makeSession();
  }
  // endLeft: what is left of the application's end's bound, when the session is told.
  std::unique_ptr<ShareSession> makeSession(std::function<std::chrono::milliseconds()> endLeft = {}) {
    ShareSessionHooks h;
    h.incomingOob = [this] { ++taken; };
    h.makeMessageHandler = [this] {
      auto d = std::make_shared<Decoding>();
      {
        std::lock_guard lock(mutex);
        made.push_back(d);
      }
      return [d](ByteBuffer& m) { d->handle(m.size() >= 21 ? bytesGetU32(m.data() + 17) : 0xFFFFFFFFu); };
    };
    h.endLeft = std::move(endLeft);
    return std::make_unique<ShareSession>(h);
  }
  void TearDown() override {
    for (const auto& d : decodings()) d->release();
    timing().sessionEndWait = kWait;
    session.reset();
    shareStopReader();
    shareSetUnsolicitedCallback(nullptr);
    LinkFixture::TearDown();
  }
  std::vector<std::shared_ptr<Decoding>> decodings() {
    std::lock_guard lock(mutex);
    return made;
  }
  std::shared_ptr<Decoding> decoding(size_t i) {
    std::lock_guard lock(mutex);
    return i < made.size() ? made[i] : nullptr;
  }

  std::atomic<int> taken{0};  // messages the loops took for their queues
  std::mutex mutex;
  std::vector<std::shared_ptr<Decoding>> made;
  std::unique_ptr<ShareSession> session;
};

TEST_F(ShareSessionDrain, AReconnectStartsAtOnceWhileTheEndedSessionsQueueStillDecodes) {
  ASSERT_TRUE(session->start());
  for (uint32_t tag : {kStuck, 1u, 2u}) ASSERT_TRUE(sim->pushPtp(2, PTP_OC_CANON_GetThumbEx, tagOf(tag)));
  ASSERT_TRUE(waitFor([&] { return decoding(0) && decoding(0)->stuck(); }));
  // Every push taken off the link for the queue before it goes.
  ASSERT_TRUE(waitFor([&] { return taken.load() == 3; }));
  ASSERT_GE(linkConnect("127.0.0.1", sim->port()), 0);
  ASSERT_TRUE(waitFor([&] { return sim->connectionCount() == 2; }));

  std::atomic<bool> returned{false}, started{false};
  std::thread starter([&] {
    started = session->start();
    returned = true;
  });
  const bool atOnce = waitFor([&] { return returned.load(); });
  decoding(0)->release();  // lets a start that waits go on, so the test ends
  starter.join();
  ASSERT_TRUE(atOnce) << "the new session waited for the ended session's queue";
  ASSERT_TRUE(started);
  EXPECT_TRUE(session->running());
}

TEST_F(ShareSessionDrain, TheEndedQueueDrainsWithItsOwnHandlerBesideTheNewSessionAndAStopCollectsIt) {
  ASSERT_TRUE(session->start());
  for (uint32_t tag : {kStuck, 1u, 2u}) ASSERT_TRUE(sim->pushPtp(2, PTP_OC_CANON_GetThumbEx, tagOf(tag)));
  ASSERT_TRUE(waitFor([&] { return decoding(0) && decoding(0)->stuck(); }));
  ASSERT_TRUE(waitFor([&] { return taken.load() == 3; }));
  ASSERT_GE(linkConnect("127.0.0.1", sim->port()), 0);
  ASSERT_TRUE(waitFor([&] { return sim->connectionCount() == 2; }));
  std::thread starter([&] { EXPECT_TRUE(session->start()); });
  // The new session decodes while the old handler is still inside its first message.
  const bool newDecodes = waitFor([&] {
    sim->pushPtp(2, PTP_OC_CANON_GetThumbEx, tagOf(3));
    return decoding(1) && !decoding(1)->seen().empty();
  }, 10s);
  const bool oldStillStuck = decoding(0)->stuck();
  decoding(0)->release();
  starter.join();
  ASSERT_TRUE(newDecodes);
  EXPECT_TRUE(oldStillStuck);
  // The old queue finishes what it held, with its own handler; the new one has only its own.
  ASSERT_TRUE(waitFor([&] { return decoding(0)->seen().size() == 3; }));
  EXPECT_EQ(decoding(0)->seen(), (std::vector<uint32_t>{kStuck, 1, 2}));
  for (uint32_t tag : decoding(1)->seen()) EXPECT_EQ(tag, 3u);
  EXPECT_TRUE(session->running());
  session->stop();
  EXPECT_FALSE(session->running());
}

// The application quits while the ended session's queue is still storing: what it has not
// begun is given up, so that it ends with the message in hand rather than outlive the quit.
TEST_F(ShareSessionDrain, AQuitGivesUpWhatAnEndedQueueHasNotBegun) {
  ASSERT_TRUE(session->start());
  for (uint32_t tag : {kStuck, 1u, 2u}) ASSERT_TRUE(sim->pushPtp(2, PTP_OC_CANON_GetThumbEx, tagOf(tag)));
  ASSERT_TRUE(waitFor([&] { return decoding(0) && decoding(0)->stuck(); }));
  ASSERT_TRUE(waitFor([&] { return taken.load() == 3; }));
  ASSERT_GE(linkConnect("127.0.0.1", sim->port()), 0);
  ASSERT_TRUE(waitFor([&] { return sim->connectionCount() == 2; }));
  ASSERT_TRUE(session->start());
  EXPECT_FALSE(session->ended());
  timing().sessionEndWait = 50ms;
  EXPECT_EQ(session->quit(), 2u);
  decoding(0)->release();
  timing().sessionEndWait = kWait;
  session->stop();  // collects the worker once its message is done
  EXPECT_TRUE(session->ended());
  EXPECT_EQ(decoding(0)->seen(), std::vector<uint32_t>{kStuck});
}

// The application's end waits for a handler stuck in its message (a save folder that does
// not answer) for what is left of the end's one bound, not for a fixed wait per step: with
// the bound left, the quit waits past the steps' own waits until the handler ends, and joins
// it; with nothing left, it returns at once and the handler is let go.
TEST_F(ShareSessionDrain, AQuitsWaitsTakeWhatIsLeftOfTheEndsBound) {
  std::atomic<std::chrono::milliseconds> left{120s};
  session = makeSession([&] { return left.load(); });
  ASSERT_TRUE(session->start());
  for (uint32_t tag : {kStuck, 1u, 2u}) ASSERT_TRUE(sim->pushPtp(2, PTP_OC_CANON_GetThumbEx, tagOf(tag)));
  ASSERT_TRUE(waitFor([&] { return decoding(0) && decoding(0)->stuck(); }));
  ASSERT_TRUE(waitFor([&] { return taken.load() == 3; }));
  timing().sessionEndWait = 20ms;  // each step's own wait, passed many times over below
  std::atomic<bool> returned{false};
  size_t dropped = 0;
  std::thread quitter([&] {
    dropped = session->quit();
    returned = true;
  });
  std::this_thread::sleep_for(300ms);
  const bool waited = !returned.load();
  decoding(0)->release();
  quitter.join();
  EXPECT_TRUE(waited) << "the quit let a stuck handler go after the steps' own waits, with the end's bound left";
  EXPECT_EQ(dropped, 2u);
  EXPECT_TRUE(session->ended()) << "the handler was not joined once it ended";
  EXPECT_EQ(decoding(0)->seen(), std::vector<uint32_t>{kStuck});

  // Nothing left of the bound: no wait, however long the steps' own.
  timing().sessionEndWait = 120s;
  left = 0ms;
  ASSERT_GE(linkConnect("127.0.0.1", sim->port()), 0);
  ASSERT_TRUE(waitFor([&] { return sim->connectionCount() == 2; }));
  ASSERT_TRUE(session->start());
  ASSERT_TRUE(sim->pushPtp(2, PTP_OC_CANON_GetThumbEx, tagOf(kStuck)));
  ASSERT_TRUE(waitFor([&] { return decoding(1) && decoding(1)->stuck(); }));
  returned = false;
  std::thread again([&] {
    session->quit();
    returned = true;
  });
  const bool atOnce = waitFor([&] { return returned.load(); });
  decoding(1)->release();
  again.join();
  EXPECT_TRUE(atOnce) << "the quit waited with nothing left of the end's bound";
}

}  // namespace share_drain_test
