/*
 * Drives a scripted sequence of simulator pushes on a thread of its own. FloodPlan::shots lays out
 * the shots, with whole images spread among the thumbnails. Flood::run walks the message count,
 * sending a shot's record frame and then its bytes as the very next message, with property-changed
 * events filling the gaps. start must come before wait, since run does the sending. At its end,
 * run always sets finished_ and finishedAt_ under mutex_, however it ended, and wait and finished
 * read them under the same lock.
 */
#include "tools/devsim/flood.h"

#include <cstdio>
#include <cstring>

#include <algorithm>

#include "ptp/base/filetypes.h"
#include "ptp/base/ptp_codes.h"
#include "tools/devsim/simulator.h"

namespace devsim {

namespace {

constexpr uint8_t kRelayObjectInfo = 176;
constexpr uint16_t kContainerData = 2;
constexpr uint16_t kContainerEvent = 4;
constexpr uint16_t kEventDevicePropChanged = 0x4006;

Bytes relayRecord(const PtpObjectInfoStruct& r) {
  return makeRelayBody(kRelayObjectInfo, std::span(reinterpret_cast<const uint8_t*>(&r), kObjectInfoBytes));
}

}  // namespace

std::vector<FloodShot> FloodPlan::shots() const {
  std::vector<FloodShot> out;
  const int total = thumbnails + images;
  out.reserve(size_t(std::max(0, total)));
  int wholeSoFar = 0;
  for (int i = 0; i < total; ++i) {
    // Image k goes where its share of the sequence falls: evenly among the thumbnails.
    const bool whole = images > 0 && int64_t(i + 1) * images / total > wholeSoFar;
    if (whole) ++wholeSoFar;
    FloodShot shot;
    PtpObjectInfoStruct& r = shot.record;
    r.objectId = firstHandle + uint32_t(i);
    r.objectFormat = kFormatJpeg;
    r.objectCompressedSize = uint32_t(whole ? image.size() : thumbnail.size());
    r.captureDate = firstCapture + i;
    char name[64];
    std::snprintf(name, sizeof name, "%s%05d.JPG", prefix.c_str(), i);
    objectInfoSetFileName(r, name);
    shot.whole = whole;
    out.push_back(shot);
  }
  return out;
}

Flood::Flood(Simulator& sim, FloodPlan plan) : sim_(sim), plan_(std::move(plan)) {}

Flood::~Flood() { stop(); }

void Flood::start() {
  started_ = Clock::now();
  thread_ = std::thread([this] { run(); });
}

void Flood::stop() {
  stopping_ = true;
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool Flood::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return finished_; }) && !failed_ && !stopping_;
}

bool Flood::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

Flood::Clock::time_point Flood::finishedAt() const {
  std::lock_guard lock(mutex_);
  return finishedAt_;
}

void Flood::run() {
  const std::vector<FloodShot> shots = plan_.shots();
  // Each shot needs two messages, so the count is raised to at least twice the number of shots.
  const int messages = std::max<int>(plan_.messages, int(shots.size()) * 2);
  // Shot j's record goes at message j * messages / shots; its bytes right after.
  const Bytes filler = [] {
    Bytes b;
    putU32(b, 0x5001);  // the property that changed
    return b;
  }();
  size_t next = 0;
  bool bytesDue = false;
  const auto period = plan_.messagesPerSecond > 0 ? std::chrono::nanoseconds(1'000'000'000LL / plan_.messagesPerSecond)
                                                  : std::chrono::nanoseconds(0);
  for (int m = 0; m < messages && !stopping_; ++m) {
    if (period.count() > 0) {
      // Deadlines are counted from started_, so a slow send does not push back the later messages.
      // stop wakes this wait through the predicate and ends the loop.
      const auto due = started_ + period * m;
      std::unique_lock lock(mutex_);
      if (changed_.wait_until(lock, due, [this] { return stopping_.load(); })) break;
    }
    bool ok;
    if (bytesDue) {
      const FloodShot& shot = shots[next++];
      ok = sim_.pushPtp(kContainerData, shot.whole ? PTP_OC_GetObject : PTP_OC_GetThumb,
                        shot.whole ? plan_.image : plan_.thumbnail);
      bytesDue = false;
    } else if (next < shots.size() && int64_t(m) * int64_t(shots.size()) >= int64_t(next) * messages) {
      ok = sim_.sendFrame(15, relayRecord(shots[next].record));
      bytesDue = true;
    } else {
      ok = sim_.pushPtp(kContainerEvent, kEventDevicePropChanged, filler);
    }
    // The first failed send ends the run, and sent_ counts only the sends that succeeded.
    if (!ok) {
      failed_ = true;
      break;
    }
    sent_.fetch_add(1);
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  finishedAt_ = Clock::now();
  changed_.notify_all();
}

}  // namespace devsim
