// A session that ends before its camera window opens: the connect screen opens no window
// and lets its held shots go, yet what the session stored is listed in the session file,
// so that the next window offers it back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app_fixture.h"
#include "platform/property_list.h"

using namespace std::chrono_literals;

namespace session_record_app_test {

using apptest::kCameraWindow;
using apptest::visibleWindow;

class SessionRecordApp : public apptest::App {};

TEST_F(SessionRecordApp, ASessionThatEndsBeforeItsWindowOpensStillListsWhatItStored) {
  startDevice(2);
  std::atomic<bool> answered{false};
  sim->setControlHandler(devsim::kOpcodeHeartbeat, [&](const devsim::ControlRequest&) {
    answered = true;
    return devsim::ControlReply{};
  });
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim->port()));
  auto delegate = launch();
  apptest::AlertReader alerts;
  pressConnect(*delegate);
  // The GUI thread stays busy while the device pushes three shots, they are stored, and
  // the link goes: the session has ended before the GUI thread sees its "Connected".
  auto busyUntil = [](const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(1ms);
    return done();
  };
  ASSERT_TRUE(busyUntil([&] { return answered.load(); }));
  const std::vector<std::pair<uint32_t, const char*>> shots{
      {0x00700001, "GONE_0001.JPG"}, {0x00700002, "GONE_0002.JPG"}, {0x00700003, "GONE_0003.JPG"}};
  for (const auto& [id, name] : shots) ASSERT_TRUE(apptest::pushPhoto(*sim, id, name));
  ASSERT_TRUE(busyUntil([&] {
    for (const auto& [id, name] : shots) {
      PtpObjectInfoStruct r{};
      r.objectId = id;
      objectInfoSetFileName(r, name);
      if (!cacheObjectPath(r)) return false;
    }
    return true;
  }));
  sim->closeClient();
  ASSERT_TRUE(busyUntil([] { return !ShareComms::instance().hasPtpQueue(); }));
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return alerts.messages().size() >= 1 && Modal::depth() == 0 &&
           !delegate->connectWindowController()->viewController()->isConnecting();
  }));
  EXPECT_FALSE(visibleWindow(kCameraWindow));
  ShareComms::instance().stop();

  SessionList::waitForFileWrites();
  std::vector<uint32_t> listed;
  for (const QVariant& element : propertyListFromFile(SessionList::sessionFilePath()).toList())
    if (const std::optional<PtpObjectInfoStruct> r = sessionRecordForElement(element)) listed.push_back(r->objectId);
  ASSERT_GE(listed.size(), shots.size());
  const std::vector<uint32_t> tail(listed.end() - std::ptrdiff_t(shots.size()), listed.end());
  EXPECT_EQ(tail, (std::vector<uint32_t>{0x00700001, 0x00700002, 0x00700003}));
}

}  // namespace session_record_app_test
