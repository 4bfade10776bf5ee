// Arbitrary bytes as a Nikon live-view reply of both forms, for bodies with a fixed
// header of each size and for the bodies whose replies carry their own lengths; and the
// same bytes read for their head with no model known, as a share session reads them.
#include <array>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "ptp/base/bytes.h"
#include "ptp/base/camera_vendor.h"
#include "ptp/vendors/nikon/nikon_liveview.h"

KV_FUZZ_TARGET(nikon_liveview_frame) {
  std::vector<uint8_t> frame;
  for (uint8_t model : {192, 195, 196, 219}) {
    camSetModelIndex(model);
    nikonParseLiveViewFrame(0x9203, data, size, frame);
  }
  nikonParseLiveViewFrame(0x9428, data, size, frame);
  nikonGetLiveViewOrientation();
  camSetModelIndex(0);
  std::array<uint8_t, kNikonFrameHeadBytes> head;
  for (uint16_t opcode : {0x9203, 0x9428, 0x1009}) {
    // A head that is read names a picture that starts inside the reply.
    if (nikonReadLiveViewHead(opcode, data, size, head) && opcode == 0x9428 && bytesGetU32(head.data()) + 2 > size)
      std::abort();
  }
  return 0;
}
