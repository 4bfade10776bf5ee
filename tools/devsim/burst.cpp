/*
 * Plans a burst of objects, pushes them through the simulator, and makes the JPEGs they carry.
 * burstPlan fixes every object's record, name and kind up front; pushBurst walks that plan in
 * order through pushBurstObject, which sends each record before its bytes. burstJpeg is separate,
 * building a noisy picture whose encoded size lands near a requested byte count.
 */
#include "tools/devsim/burst.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ptp/base/filetypes.h"
#include "tools/devsim/demo.h"

namespace devsim {

namespace {

constexpr uint8_t kRelayObjectInfo = 176;
constexpr uint8_t kOpcodeThumbnailByName = 242;

// Pitch 0 makes TurboJPEG take rows as width * 3 bytes; the handle is destroyed before the result
// is checked, and the output buffer is freed on both paths after being copied out.
Bytes encode(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
  tjhandle handle = tjInitCompress();
  if (!handle) throw std::runtime_error("TurboJPEG: cannot start a compressor");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &buffer, &size, TJSAMP_420, quality,
                             TJFLAG_FASTDCT);
  tjDestroy(handle);
  if (rc != 0) {
    tjFree(buffer);
    throw std::runtime_error("TurboJPEG: cannot encode the picture");
  }
  Bytes out(buffer, buffer + size);
  tjFree(buffer);
  return out;
}

}  // namespace

std::vector<BurstObject> burstPlan(const BurstOptions& o) {
  std::vector<BurstObject> plan;
  const int total = o.thumbnails + o.images;
  int thumbs = 0, images = 0;
  for (int i = 0; i < total; ++i) {
    // Object i is whole when it brings the whole ones' share up to i's place.
    const bool whole = images < o.images && (thumbs >= o.thumbnails || (images + 1) * total <= (i + 1) * o.images);
    BurstObject object;
    object.whole = whole;
    PtpObjectInfoStruct& r = object.record;
    r.objectId = o.firstHandle + uint32_t(i);
    r.objectFormat = kFormatJpeg;
    // A thumbnail-only object's record claims no object bytes.
    r.objectCompressedSize = uint32_t(whole ? o.image.size() : 0);
    r.thumbFormat = kFormatJpeg;
    r.thumbCompressedSize = uint32_t(o.thumbnail.size());
    r.captureDate = uint64_t(o.captureTime + i);
    r.modificationDate = r.captureDate;
    r.orientation = o.orientation;
    char name[32];
    // The number is the count of that kind before this object, so names start at BURST_I000 and
    // BURST_T000.
    std::snprintf(name, sizeof name, "BURST_%c%03d.JPG", whole ? 'I' : 'T', whole ? images : thumbs);
    objectInfoSetFileName(r, name);
    (whole ? images : thumbs)++;
    plan.push_back(object);
  }
  return plan;
}

bool pushBurstObject(Simulator& sim, const BurstObject& object, const BurstOptions& o) {
  const int generation = sim.generation();
  if (!sim.sendFrame(15, makeRelayBody(kRelayObjectInfo, Demo::relayedRecord(object.record, generation))))
    return false;
  // A whole object gets only its GetObject data after the record, no thumbnail.
  if (object.whole) return sim.pushPtp(2, PTP_OC_GetObject, o.image);
  if (generation == 1) {
    // The first generation's record has no orientation: the thumbnail reply's first byte.
    Bytes payload{o.orientation};
    payload.insert(payload.end(), o.thumbnail.begin(), o.thumbnail.end());
    return sim.send(makeControlReply(2, kOpcodeThumbnailByName, PTP_RC_OK, payload));
  }
  return sim.pushPtp(2, PTP_OC_GetThumb, o.thumbnail);
}

size_t pushBurst(Simulator& sim, const std::vector<BurstObject>& plan, const BurstOptions& options) {
  size_t pushed = 0;
  for (const BurstObject& object : plan) {
    // Stops at the first failed push, so the count is the length of the plan's pushed prefix.
    if (!pushBurstObject(sim, object, options)) break;
    ++pushed;
  }
  return pushed;
}

Bytes burstJpeg(int width, size_t bytes, uint32_t seed) {
  const int height = std::max(1, width * 2 / 3);
  std::vector<uint8_t> smooth(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &smooth[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(40 + 160 * x / width);
      p[1] = uint8_t(60 + 120 * y / height);
      p[2] = uint8_t(200 - 140 * (x + y) / (width + height));
    }
  // The noise's amplitude sets the size; a few halvings find it.
  int low = 0, high = 128;
  Bytes best;
  // Binary search on the amplitude over [0, 128]: under the target size means more noise. Every
  // round restarts the generator from the seed, so a seed always gives the same picture, and the
  // closest size seen is kept.
  for (int round = 0; round < 8; ++round) {
    const int amplitude = (low + high) / 2;
    std::vector<uint8_t> rgb = smooth;
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& c : rgb) {
      state = state * 1664525u + 1013904223u;
      // The top byte of the state (0 to 255) modulo 2a + 1, minus a, gives noise from -a to a.
      const int noise = amplitude ? int(state >> 24) % (2 * amplitude + 1) - amplitude : 0;
      c = uint8_t(std::clamp(int(c) + noise, 0, 255));
    }
    Bytes jpeg = encode(rgb, width, height, 90);
    const bool under = jpeg.size() < bytes;
    if (best.empty() || (jpeg.size() > bytes ? jpeg.size() - bytes : bytes - jpeg.size()) <
                            (best.size() > bytes ? best.size() - bytes : bytes - best.size()))
      best = std::move(jpeg);
    if (under)
      low = amplitude + 1;
    else
      high = amplitude;
    if (low > high) break;
  }
  return best;
}

}  // namespace devsim
