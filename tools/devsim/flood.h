#pragma once
// Scripted pushes of many shots at once: a burst at full speed, or a flood paced at a rate
// with filler messages between the shots. Each shot is its object record (relay 176) and
// then its bytes: a thumbnail (PTP GetThumb) or the whole image (PTP GetObject). Fillers are
// PTP events the viewer decodes to nothing, so each is one more message to take and hand on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ptp/base/object_info.h"
#include "tools/devsim/frames.h"

namespace devsim {

class Simulator;

struct FloodShot {
  PtpObjectInfoStruct record{};
  bool whole = false;  // the whole image, or its thumbnail
};

struct FloodPlan {
  int thumbnails = 0;
  int images = 0;
  Bytes thumbnail;  // the bytes every thumbnail push carries
  Bytes image;      // the bytes every whole-image push carries
  // Messages per second; 0 sends everything at once, as fast as the link takes it.
  int messagesPerSecond = 0;
  // Messages in all: fillers make up what the shots (two messages each) leave over.
  int messages = 0;
  // Shot i has handle firstHandle + i and the name <prefix><i, five digits>.JPG; images
  // come between thumbnails, spread evenly.
  uint32_t firstHandle = 1;
  std::string prefix = "SHOT_";
  int64_t firstCapture = 1765000000;

  // The shots in the order they are pushed.
  std::vector<FloodShot> shots() const;
};

// Pushes a plan on a thread of its own. stop() (or the destructor) cuts it short.
class Flood {
 public:
  using Clock = std::chrono::steady_clock;
  Flood(Simulator& sim, FloodPlan plan);
  ~Flood();
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  void start();
  void stop();
  // Waits until the flood has ended: true when every message was sent, false when a send
  // failed, the flood was stopped or the time ran out.
  bool wait(std::chrono::milliseconds timeout);
  // Whether it has ended, one way or the other.
  bool finished() const;

  int sent() const { return sent_.load(); }
  bool failed() const { return failed_.load(); }
  Clock::time_point startedAt() const { return started_; }
  // When the last message had been handed to the socket.
  Clock::time_point finishedAt() const;

 private:
  void run();

  Simulator& sim_;
  FloodPlan plan_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  std::atomic<int> sent_{0};
  Clock::time_point started_{};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  Clock::time_point finishedAt_{};
};

}  // namespace devsim
