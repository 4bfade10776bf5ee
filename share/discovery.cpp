/*
 * Decides where the device is and opens the link to it, reaching the network only through
 * DiscoveryHooks. findDevice checks the KORVALUME_DEVICE override first. Otherwise it classifies
 * the local address against the device's fixed subnet, then tries the DNS-SD answers, then the
 * first-generation echo. hooks() copies the installed hooks under a mutex and fills in defaults,
 * so each call works on a snapshot and never holds the lock while a hook runs. connectToDevice
 * turns a failed attempt into a resolver or system reason for the user.
 */
#include "share/discovery.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include <charconv>
#include <cstdlib>
#include <mutex>

#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/timing.h"
#include "ptp/link/link.h"
#include "share/discovery_dnssd.h"
#include "share/ping_manager.h"

namespace {

// Guards gHooks, which setHooks replaces and hooks() copies.
std::mutex gHooksMutex;
DiscoveryHooks gHooks;

std::optional<std::string> defaultLocalAddress() { return CommsManager::getIpAddress(); }

QString defaultProbe(const QString& host, double seconds) {
  auto manager = PingManager::initWithHost(host);
  return manager->blockForFirstResponse(seconds);
}

int defaultConnect(const std::string& host, int port) { return linkConnect(host, port); }

// The hooks in force, with every null member replaced by its default.
DiscoveryHooks hooks() {
  DiscoveryHooks h;
  {
    std::lock_guard lock(gHooksMutex);
    h = gHooks;
  }
  if (!h.localAddress) h.localAddress = defaultLocalAddress;
  if (!h.lookup) {
    // The default lookup captures the resolved localAddress, so a replaced localAddress hook also
    // steers the default DNS-SD lookup.
    h.lookup = [local = h.localAddress](bool sameSubnetOnly) {
      return NetworkServiceManager({}, local).blockForKorvalumeAddress(sameSubnetOnly);
    };
  }
  if (!h.probe) h.probe = defaultProbe;
  if (!h.connect) h.connect = defaultConnect;
  // This covers hooks installed with pingHost emptied.
  if (h.pingHost.isEmpty()) h.pingHost = QString::fromLatin1(kV1PingGroupAddress);
  return h;
}

// 1500 ms gives 1.5.
double seconds(std::chrono::milliseconds ms) { return std::chrono::duration<double>(ms).count(); }

// Descriptor 0 is a socket like any other once standard input is closed.
bool opened(int descriptor) { return descriptor >= 0; }

// A decimal number filling `text` within [low, high].
std::optional<int> whole(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "5000" passes for [1, 65535], while "50x", "", "+50" and "0"
  // all fail.
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// The override in force, logged once per connect: none when unset, nullopt inside when
// malformed.
std::optional<std::optional<DeviceTarget>> deviceOverride() {
  // Read, parsed and logged on every call, so a change to the variable takes effect on the next
  // connect.
  const char* value = std::getenv(kDeviceOverrideVariable);
  if (!value) return std::nullopt;
  auto target = parseDeviceOverride(value);
  if (!target)
    qWarning("%s=\"%s\" is not host:port[:1|2]; not connecting", kDeviceOverrideVariable, value);
  else
    qInfo("%s: connecting to %s port %d, generation %d", kDeviceOverrideVariable, target->host.c_str(), target->port,
          int(target->generation));
  return target;
}

// Why a link to host could not be opened, errno being what the attempt left: the resolver's
// answer when the host names no IPv4 address (the link is IPv4), else the system's.
std::string connectFailureReason(const std::string& host, int error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  // Only IPv4 is asked for, so a host with only IPv6 addresses is reported through the resolver's
  // error.
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (res) ::freeaddrinfo(res);
  if (rc != 0) return ::gai_strerror(rc);
  if (error != 0) return std::strerror(error);
  return "the connection could not be opened";
}

}  // namespace

// "[::1]:5000:1" gives host ::1, port 5000, generation 1; "cam.local:5000" gives generation 2. A
// bare IPv6 address such as "::1:5000" splits at its first colon, leaves an empty host and is
// refused.
std::optional<DeviceTarget> parseDeviceOverride(std::string_view value) {
  DeviceTarget t;
  std::string_view rest;
  if (!value.empty() && value.front() == '[') {
    const size_t close = value.find(']');
    // The closing bracket must be followed directly by a colon and at least one more character.
    if (close == std::string_view::npos || close + 1 >= value.size() || value[close + 1] != ':') return std::nullopt;
    t.host = std::string(value.substr(1, close - 1));
    rest = value.substr(close + 2);
  } else {
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    t.host = std::string(value.substr(0, colon));
    rest = value.substr(colon + 1);
  }
  if (t.host.empty() || t.host.find_first_of(" \t[]") != std::string::npos) return std::nullopt;
  const size_t colon = rest.find(':');
  // With no second colon, substr takes the rest of the text as the port.
  auto port = whole(rest.substr(0, colon), 1, 65535);
  auto generation = colon == std::string_view::npos ? std::optional<int>(2) : whole(rest.substr(colon + 1), 1, 2);
  if (!port || !generation) return std::nullopt;
  t.port = *port;
  t.generation = static_cast<uint8_t>(*generation);
  return t;
}

void CommsManager::setHooks(DiscoveryHooks h) {
  std::lock_guard lock(gHooksMutex);
  gHooks = std::move(h);
}

void CommsManager::resetHooks() { setHooks(DiscoveryHooks{}); }

std::optional<std::string> CommsManager::getIpAddress() {
  auto interfaces = localInterfaces();
  if (!interfaces) return std::nullopt;
  std::vector<std::string> ipv4;
  for (const auto& i : *interfaces)
    if (i.family == AF_INET) ipv4.push_back(i.address);
  return pickLocalIpAddress(ipv4);
}

std::optional<DeviceTarget> CommsManager::findDevice(uint8_t* generation) {
  if (auto named = deviceOverride()) {
    // The generation is written only for a well-formed override; a malformed one returns an empty
    // target without consulting the table.
    if (*named && generation) *generation = (*named)->generation;
    return *named;
  }
  DiscoveryHooks h = hooks();
  std::optional<DeviceTarget> found;
  DeviceTarget fixed;
  switch (fixedSubnetTarget(h.localAddress(), fixed)) {
    case FixedSubnet::Refused:
      // Refused ends the search without trying DNS-SD or the echo.
      return std::nullopt;
    case FixedSubnet::Found:
      found = fixed;
      break;
    case FixedSubnet::NotOnDeviceNetwork:
      // The lookup is not limited to the same subnet; the first answer that dnsSdTarget accepts
      // wins.
      for (const auto& answer : h.lookup(false)) {
        if ((found = dnsSdTarget(answer))) break;
      }
      if (!found) {
        QString host = h.probe(h.pingHost, seconds(timing().v1PingWait.load()));
        // A host found by echo always gets the fixed first-generation port and generation 1.
        if (!host.isEmpty()) found = DeviceTarget{host.toStdString(), kV1PingedDevicePort, 1};
      }
      break;
  }
  if (found && generation) *generation = found->generation;
  return found;
}

bool CommsManager::connectToDevice(const DeviceTarget& target, std::string* failure) {
  // Clearing errno keeps a value left by earlier calls from being reported as this attempt's
  // reason.
  errno = 0;
  if (opened(hooks().connect(target.host, target.port))) return true;
  // errno is saved before connectFailureReason runs, because getaddrinfo may change it.
  const int error = errno;
  if (failure) *failure = connectFailureReason(target.host, error);
  return false;
}

bool CommsManager::connectToServerShare(uint8_t* generation) {
  auto target = findDevice(generation);
  return target && connectToDevice(*target);
}

QString CommsManager::blockForV1IpAddress() {
  DiscoveryHooks h = hooks();
  return h.probe(h.pingHost, seconds(timing().v1PingWait.load()));
}

bool CommsManager::connectToServer(const QString& host) {
  // Only a null host is refused; an empty, non-null host is still passed to connect.
  if (host.isNull()) return false;
  return opened(hooks().connect(host.toStdString(), kV1PingedDevicePort));
}

bool CommsManager::connectToServer() {
  DiscoveryHooks h = hooks();
  QString saved = UserDefaults::standardUserDefaults().objectForKey(kDefaultsIpAddress).toString();
  // A saved address is tried alone: when that attempt fails, DNS-SD and the fixed address are not
  // tried.
  if (!saved.isEmpty()) return opened(h.connect(saved.toStdString(), kV1PingedDevicePort));
  for (const auto& answer : h.lookup(false)) {
    // Answers with no address or port 0 are skipped; the first usable one is tried, and its result
    // is final.
    if (!answer.ipAddress.empty() && answer.port != 0) return opened(h.connect(answer.ipAddress, answer.port));
  }
  return opened(h.connect("192.168.82.1", kV1PingedDevicePort));
}
