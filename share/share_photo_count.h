#pragma once
// Photos in a session's queued messages, counted in the order they arrived: a whole photo
// (a GetObject reply, a JPEG cut from a raw) once, and an object sent in chunks once, at
// the chunk that completes it by the chunk record queued before it.
#include <optional>

#include "ptp/base/bytes.h"
#include "ptp/base/object_info.h"

class SharePhotoCounter {
 public:
  // Whether this message, after the ones shown before, completes a photo.
  bool operator()(const ByteBuffer& frame);

 private:
  // The last chunk record among the messages shown; none when it was decoded already.
  std::optional<PtpObjectInfoStruct> partial_;
  bool partialUsable_ = true;
};
