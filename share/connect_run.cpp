#include "share/connect_run.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "model/cache_folder.h"
#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/bundle.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/timing.h"
#include "ptp/link/mailbox.h"
#include "share/discovery.h"
#include "share/share_comms.h"
#include "share/share_events.h"

namespace {
std::atomic<uint8_t> gGeneration{0};

std::mutex gFailureMutex;
QString gFailure;

void setConnectFailure(const QString& failure) {
  std::lock_guard lock(gFailureMutex);
  gFailure = failure;
}
}  // namespace

QString connectFailure() {
  std::lock_guard lock(gFailureMutex);
  return gFailure;
}

uint8_t connectGeneration() { return gGeneration.load(); }
void setConnectGeneration(uint8_t generation) { gGeneration = generation; }

int32_t connectRunStep() {
  // The generation is known as soon as the device is, before the link is opened.
  setConnectFailure(QString());
  uint8_t generation = connectGeneration();
  auto target = CommsManager::findDevice(&generation);
  setConnectGeneration(generation);
  std::string why;
  if (!target || !CommsManager::connectToDevice(*target, &why)) {
    // A named address: the user is told what failed with it, as the terminal is.
    if (const char* named = std::getenv(kDeviceOverrideVariable)) {
      if (target) {
        qWarning("%s: cannot reach %s port %d: %s", kDeviceOverrideVariable, target->host.c_str(), target->port,
                 why.c_str());
        setConnectFailure(QStringLiteral(" at %1 port %2: %3")
                              .arg(QString::fromStdString(target->host))
                              .arg(target->port)
                              .arg(QString::fromStdString(why)));
      } else {
        setConnectFailure(QStringLiteral(": %1=\"%2\" is not host:port[:1|2]")
                              .arg(QString::fromLatin1(kDeviceOverrideVariable), QString::fromLocal8Bit(named)));
      }
    }
    setConnectGeneration(0);
    return ConnectionStatusDisconnected;
  }
  shareSetMode(generation);
  // Objects the session stores join the cache's list: it must be loaded first.
  if (!Utilities::waitForCacheLoad(timing().cacheLoadWait.load()))
    qWarning("connect: the object cache is still loading; the session starts without waiting longer");
  // The device may push a shot as soon as the session runs, before the main window
  // observes: the shots wait for it, and its session list knows what the cache held before.
  noteCacheBeforeSession(CacheFolderSnapshot::take(Utilities::cacheFolderPath()));
  holdShareShots();
  if (!ShareComms::instance().start()) return ConnectionStatusSharingDisabled;
  if (generation == 1) UserDefaults::standardUserDefaults().setBool(false, kDefaultsCanSaveImages);
  return ConnectionStatusConnected;
}

CommandBlock connectCommandBlock() {
  return CommandBlock(connectRunStep, Bundle::localizedString(QStringLiteral("ConnectingKorvalume")));
}

void runConnect(std::function<void(int32_t)> finished) {
  CommandBlock step = connectCommandBlock();
  // The result is posted by the run's own thread, as soon as it is known, not from the run's
  // finish on the GUI thread: posted from there, it went behind whatever the new session
  // posted in the meantime, and a link lost straight after its start reached the windows
  // before its "Connected". Posted here, it comes before anything the running session
  // reports.
  CommandBlock posting(
      [block = step.block()] {
        int32_t result = -1;
        try {
          result = block();
        } catch (...) {
          // A failed step still ends the "Connecting" state it began.
        }
        postConnectionStatus({static_cast<ConnectionStatus>(result), currentShareSession()});
        return result;
      },
      step.title());
  Command::runCommands({std::move(posting)}, [finished = std::move(finished)](int32_t result) {
    if (finished) finished(result);
  });
}
