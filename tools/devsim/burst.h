#pragma once
// A burst from the device: many objects pushed back to back at full speed, each after its
// record (relay 176), as a camera in continuous drive hands them to the share viewer. Most
// come as thumbnails only, some whole; the whole ones are spread evenly among the others.
// Handles and names are fixed by the plan, so a test can look each object up afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "ptp/base/object_info.h"
#include "tools/devsim/simulator.h"

namespace devsim {

struct BurstOptions {
  int thumbnails = 200;
  int images = 50;
  uint32_t firstHandle = 0x00200001;
  int64_t captureTime = 1765000000;  // of the first object; one second apart
  // The JPEG every thumbnail-only object carries, and every whole object's bytes.
  Bytes thumbnail;
  Bytes image;
  // The record's orientation and the one the first-generation thumbnail reply carries.
  uint8_t orientation = 1;
};

struct BurstObject {
  PtpObjectInfoStruct record{};
  bool whole = false;  // pushed as its whole image, otherwise as its thumbnail
};

// The objects in pushing order: "BURST_Tnnn.JPG" thumbnails and "BURST_Innn.JPG" images.
std::vector<BurstObject> burstPlan(const BurstOptions& options);

// Pushes one object as the simulator's generation does it; false when no client listens.
bool pushBurstObject(Simulator& sim, const BurstObject& object, const BurstOptions& options);

// Pushes the whole plan back to back; the number of objects pushed.
size_t pushBurst(Simulator& sim, const std::vector<BurstObject>& plan, const BurstOptions& options);

// A JPEG of about `bytes` bytes (within a few per cent): a smooth picture under fine noise,
// which the encoder cannot squeeze, `width` pixels wide at the 3:2 of a camera's sensor.
Bytes burstJpeg(int width, size_t bytes, uint32_t seed);

}  // namespace devsim
