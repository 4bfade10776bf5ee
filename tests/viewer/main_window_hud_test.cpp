// The main window's wait HUD under a stream of pushed messages: the simulator pushes them
// through the running share session, and the window shows one HUD while a message is
// handled, whatever the number of messages; a HUD on show takes the clicks meant for what
// lies beneath it, a hidden one none.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "ptp/base/timing.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/connect_run.h"
#include "share/discovery.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "support/qt_test_support.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/simulator.h"
#include "ui/widgets/hud/mb_progress_hud.h"
#include "viewer/camera/share_camera_window_controller.h"
#include "viewer/session/session_list.h"
#include "window_session_fixture.h"

using namespace std::chrono_literals;

namespace {

// Messages the session has decoded, counted on its own queue: the GUI thread can be held
// while they are.
class HandledCounter {
 public:
  HandledCounter() {
    id_ = NotificationCenter::defaultCenter().addObserver(nullptr, MessageHandledEvent::kName, [this](const Notification&) {
      std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    });
  }
  ~HandledCounter() { NotificationCenter::defaultCenter().removeObserver(id_); }
  bool waitFor(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return count_ >= n; });
  }

 private:
  NotificationCenter::ObserverId id_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Presses that reach a widget.
class PressCounter : public QObject {
 public:
  int presses = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) ++presses;
    return false;
  }
};

// What the window's HUDs were when a message's arrival had been handled.
struct HudState {
  qsizetype huds = 0;
  MBProgressHUD* waitView = nullptr;
  bool onShow = false;
  int stripPresses = 0;  // after a click at the strip, when one was made
};

class WaitHud : public WindowSessionTest {
 protected:
  void SetUp() override {
    prepareHome("Saved");
    if (HasFatalFailure()) return;
    connect(2);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
  }

  // A device event the viewer decodes to nothing: one more message to wait for.
  bool pushEvent() {
    devsim::Bytes property;
    devsim::putU32(property, 0x5001);
    return sim->pushPtp(4, 0x4006, property);
  }

  QList<MBProgressHUD*> huds() const { return MBProgressHUD::allHUDsForView(window->window()); }

  // A click at the middle of the strip, as the window system delivers it: to whatever
  // is on top there.
  void clickStrip() {
    QListView* strip = window->oCollectionView;
    const QPoint at = strip->mapTo(window->window(), strip->rect().center());
    QTest::mouseClick(window->window()->windowHandle(), Qt::LeftButton, {}, at);
  }

};

TEST_F(WaitHud, AStreamOfMessagesShowsOneHudAgainAndAgainAndItBlocksClicksOnlyWhileOnShow) {
  constexpr int kMessages = 40;
  HandledCounter handled;
  PressCounter presses;
  window->oCollectionView->viewport()->installEventFilter(&presses);

  // After the window's own handler of each arrival (observed after the window, so run
  // after it): the HUDs there are, and on the last one a click at the strip.
  std::vector<HudState> states;
  QObject observer;
  observeIncomingOobMessage(&observer, [&] {
    HudState s{huds().size(), window->waitView(), false, -1};
    s.onShow = s.waitView && !s.waitView->isHidden() && s.waitView->showStarted().has_value();
    if (int(states.size()) == kMessages - 1) {
      clickStrip();
      s.stripPresses = presses.presses;
    }
    states.push_back(s);
  });

  // One message at a time, each decoded before the next is pushed, while the GUI thread is
  // held: its queue then holds arrival, handled, arrival, handled... Each arrival comes to
  // a HUD that is still fading out from the message before.
  for (int i = 1; i <= kMessages; ++i) {
    ASSERT_TRUE(pushEvent());
    ASSERT_TRUE(handled.waitFor(i)) << i;
  }
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(states.size(), size_t(kMessages));
  EXPECT_EQ(huds().size(), 1);
  qsizetype most = 0;
  std::set<MBProgressHUD*> shown;
  int offShow = 0;
  for (const HudState& s : states) {
    most = std::max(most, s.huds);
    shown.insert(s.waitView);
    offShow += !s.onShow;
  }
  EXPECT_EQ(most, 1) << "HUDs over the window at one time";
  EXPECT_EQ(shown.size(), 1u) << "HUDs shown in turn";
  EXPECT_EQ(offShow, 0) << "arrivals that left the HUD hidden or fading out";
  // The HUD on show took the click.
  EXPECT_EQ(states.back().stripPresses, 0);

  // Once it has faded out, the strip takes clicks again; the hidden HUD stays the only one.
  ASSERT_TRUE(kvtest::waitUntil([&] {
    const auto all = huds();
    return std::all_of(all.begin(), all.end(), [](MBProgressHUD* h) { return h->isHidden(); });
  }));
  EXPECT_LE(huds().size(), 1);
  clickStrip();
  EXPECT_EQ(presses.presses, 1);
  NotificationCenter::defaultCenter().removeObserver(&observer);
}

}  // namespace
